// Runs the built program in live mode under a pseudo-terminal, as a user's terminal would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int patience_ms = 15000;

class PtyRun {
 public:
  PtyRun(uint16_t columns, uint16_t rows) {
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = rows;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    EXPECT_EQ(tcgetattr(slave_, &before_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0) _exit(126);
      execl(DEMO_BINARY, DEMO_BINARY, "--mute", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~PtyRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  const std::string& output() const { return out_; }

  // Reads until needle appears after position from; false on time-out or exit.
  bool waitFor(std::string_view needle, size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    while (out_.find(needle, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !readSome(50)) {
        if (exited_ || std::chrono::steady_clock::now() > end) return false;
      }
    }
    return true;
  }

  void send(std::string_view bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // Waits for the program to end and returns its exit status (-1 on time-out or a signal).
  int finish() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    while (!exited_ && std::chrono::steady_clock::now() < end) readSome(50);
    while (readSome(0)) {
    }
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  void signal(int sig) { kill(pid_, sig); }
  // The signal that ended the program, 0 if none did.
  int endingSignal() const { return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

  termios modeNow() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& modeBefore() const { return before_; }

 private:
  // One poll and read; also reaps the child. False when nothing was read.
  bool readSome(int timeout_ms) {
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[65536];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.append(buf, size_t(n));
    return true;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios before_{};
  std::string out_;
};

bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(LivePlayer, PlaysAnswersKeysAndRestoresTheTerminal) {
  PtyRun run(200, 50);
  ASSERT_TRUE(run.waitFor("\x1b[?1000h\x1b[?1006h\x1b[?1003h\x1b[s\x1b[?47h\x1b[2J\x1b[H"))
      << run.output();
  ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c"));
  EXPECT_FALSE(sameMode(run.modeNow(), run.modeBefore()));  // raw mode while playing
  // The progressive keyboard protocol is supported; a key read with the answers is dropped.
  run.send("\x1b[?0u\x1b[?62;22cc");
  ASSERT_TRUE(run.waitFor("\x1b[>11u"));
  ASSERT_TRUE(run.waitFor("\x1b[?25l"));  // the start-up paint is done
  const size_t painted = run.output().find("\x1b[?25l");
  ASSERT_TRUE(run.waitFor("\x1b[49;1H", painted)) << "no frame arrived";
  EXPECT_EQ(run.output().find(" zolk demo"), std::string::npos);  // hidden at start
  run.send("c");
  ASSERT_TRUE(run.waitFor(" zolk demo // "));
  ASSERT_TRUE(run.waitFor("[1-8]jump"));
  run.send("\x1b[113u");  // q, as the pushed protocol reports it
  EXPECT_EQ(run.finish(), 0);
  const std::string& out = run.output();
  const size_t pop = out.rfind("\x1b[<u"), leave = out.rfind("\x1b[?47l");
  ASSERT_NE(pop, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(pop, leave);
  EXPECT_LT(out.rfind("\x1b[1;1H"), out.rfind("\x1b[?25h"));  // cursor shown after the last frame
  EXPECT_NE(out.find("\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m", leave), std::string::npos);
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
}

TEST(LivePlayer, TerminationSignalRestoresTheTerminal) {
  PtyRun run(200, 50);
  ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c"));
  run.send("\x1b[?1u\x1b[?62c");
  ASSERT_TRUE(run.waitFor("\x1b[49;1H"));
  run.signal(SIGTERM);
  EXPECT_EQ(run.finish(), -1);
  EXPECT_EQ(run.endingSignal(), SIGTERM);
  const std::string& out = run.output();
  const size_t leave = out.rfind("\x1b[?47l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(out.rfind("\x1b[<u"), leave);
  EXPECT_LT(out.rfind("\x1b[?25h"), leave);
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
}

TEST(LivePlayer, TooSmallTerminalGetsTheMessageAndStatusOne) {
  PtyRun run(176, 60);
  EXPECT_EQ(run.finish(), 1);
  const std::string& out = run.output();
  EXPECT_NE(out.find("needs a terminal of at least 177x49 cells (yours is 176x60)."),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("error"), std::string::npos);
  EXPECT_EQ(out.find("\x1b["), std::string::npos);  // no set-up sequence, nothing touched
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
}

}  // namespace
