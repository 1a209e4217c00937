// Runs the built program in live mode under a pseudo-terminal, as a user's terminal would.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/allocator.h"
#include "player/clock.h"
#include "player/frame_writer.h"
#include "player/live.h"
#include "player/sequencer.h"
#include "tests/support/run_as.h"
#include "tests/support/task_state.h"

namespace {

constexpr int default_patience_ms = 15000;
// How soon a quit must end play while the terminal reads nothing.
constexpr int quit_bound_ms = 2000;

// Says on the terminal why the program could not be started, for the test's failure to show.
[[noreturn]] void execDemo(const char* path = DEMO_BINARY) {
  execl(path, path, "--mute", static_cast<char*>(nullptr));
  const std::string why = std::string("cannot run ") + path + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, why.data(), why.size());
  _exit(127);
}

// A stand-in for a job-control shell: the program (or play, in its place) runs as the terminal's
// foreground job in a process group of its own, so that a stop really stops it; this process ends
// as the program does. With take_back it takes the terminal back when the job stops, as an
// interactive shell does, so that a continued job is in the background.
[[noreturn]] void runAsJob(bool take_back, const char* program, void (*play)()) {
  signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    if (play) {
      play();
      _exit(0);
    }
    execDemo(program);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  int ws = 0;
  for (;;) {
    const pid_t r = waitpid(job, &ws, WUNTRACED);
    if (r < 0 && errno == EINTR) continue;
    if (r != job || !WIFSTOPPED(ws)) break;
    if (take_back) tcsetpgrp(STDIN_FILENO, getpid());
  }
  if (WIFSIGNALED(ws)) {
    signal(WTERMSIG(ws), SIG_DFL);
    kill(getpid(), WTERMSIG(ws));
  }
  _exit(WIFEXITED(ws) ? WEXITSTATUS(ws) : 125);
}

// Writes 'x' to a non-blocking descriptor of the terminal, as another job on it would, until the
// terminal takes no more, not even after what it has just been given settles. How many it took.
size_t fillTerminal(int fd) {
  static char block[4096];
  std::memset(block, 'x', sizeof block);
  size_t taken = 0;
  for (;;) {
    for (ssize_t n; (n = write(fd, block, sizeof block)) > 0;) taken += size_t(n);
    pollfd room{fd, POLLOUT, 0};
    if (poll(&room, 1, 1) <= 0) return taken;
  }
}

// What a terminal's reading side holds once its reader takes nothing: measured on a pty of its
// own, filled and then left until what it was given stops moving there.
int readingSideRoom() {
  static const int room = [] {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    fillTerminal(slave);
    int held = 0, before = -1;
    for (int i = 0; i < 1000 && (held == 0 || held != before); ++i) {
      before = held;
      usleep(20000);
      if (ioctl(master, FIONREAD, &held) != 0) held = -1;
    }
    close(slave);
    close(master);
    return held;
  }();
  return room;
}

// Less usual ways to start a run.
struct PtyOptions {
  bool output_full = false;         // the terminal has taken all it can before the program starts
  // The terminal echoes nothing: an answer to the keyboard probe that comes only after play has
  // ended (the probe gives up after 200 ms on a loaded machine) is then not shown after the restore.
  bool no_echo = false;
  bool shell_takes_back = false;    // as a job, the terminal goes back to the shell at a stop
  bool other_user = false;          // runs as a user who may not open the terminal (run as root)
  int ignored_signal = 0;           // ignored at start, as nohup or a launcher leaves one, if not 0
  const char* program = DEMO_BINARY;  // the program to run
  void (*play)() = nullptr;         // run in the child in place of the program
};

// A user with no account, who can open nothing the root user's terminal gives only its owner.
constexpr uid_t other_user_id = 54321;

// A copy of the program in a fresh folder that any user may enter: the build folder may sit where
// another user cannot reach it, as in root's own home (mode 0700). Empty path when it could not
// be made.
class ProgramCopy {
 public:
  ProgramCopy() {
    std::string dir = (std::filesystem::temp_directory_path() / "demo_copy_XXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    dir_ = dir;
    const std::string path = dir_ + "/demo";
    std::error_code failed;
    std::filesystem::copy_file(DEMO_BINARY, path, failed);
    if (!failed && chmod(dir_.c_str(), 0755) == 0 && chmod(path.c_str(), 0755) == 0) path_ = path;
  }
  ~ProgramCopy() {
    if (dir_.empty()) return;
    unlink((dir_ + "/demo").c_str());
    rmdir(dir_.c_str());
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  const std::string& path() const { return path_; }
  // Whether user may run the copy: the folders above it may still be closed to them.
  bool runnableBy(uid_t user) const {
    return !path_.empty() && runAs(user, [&] { return access(path_.c_str(), X_OK) == 0 ? 0 : 1; }) == 0;
  }

 private:
  std::string dir_, path_;
};

class PtyRun {
 public:
  PtyRun(uint16_t columns, uint16_t rows, bool as_job = false, int patience_ms = default_patience_ms,
         PtyOptions options = {})
      : as_job_(as_job), patience_ms_(patience_ms) {
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = rows;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    if (options.no_echo) {
      termios mode{};
      EXPECT_EQ(tcgetattr(slave_, &mode), 0);
      mode.c_lflag &= ~tcflag_t(ECHO);
      EXPECT_EQ(tcsetattr(slave_, TCSANOW, &mode), 0);
    }
    EXPECT_EQ(tcgetattr(slave_, &before_), 0);
    if (options.output_full) fillOutput();
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0) _exit(126);
      // As a shell starts a job on its terminal, whatever started the tests (a background job has
      // SIGINT and SIGQUIT ignored).
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, SIG_DFL);
      if (options.ignored_signal) ::signal(options.ignored_signal, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would dump one
      if (options.other_user && (setgroups(0, nullptr) != 0 ||
                                 setresgid(other_user_id, other_user_id, other_user_id) != 0 ||
                                 setresuid(other_user_id, other_user_id, other_user_id) != 0))
        _exit(126);
      if (as_job_) runAsJob(options.shell_takes_back, options.program, options.play);
      if (options.play) {
        options.play();
        _exit(0);
      }
      execDemo(options.program);
    }
  }

  ~PtyRun() {
    if (job_ > 0) kill(-job_, SIGKILL);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  const std::string& output() const { return out_; }

  // Answers the keyboard probe as a terminal with or without the keyboard flags would, then
  // waits for the first frame's last row: play is under way.
  bool startPlay(bool keyboard_flags = false) {
    bool started = waitFor("\x1b[?u\x1b[c");
    if (started) {
      send(keyboard_flags ? "\x1b[?1u\x1b[?62c" : "\x1b[?62c");
      started = waitFor("\x1b[49;1H");
    }
    if (!started) ADD_FAILURE() << "play did not start: " << howItStands();
    return started;
  }
  // Whether the program pushed the keyboard flags: the probe gives up on an answer that comes
  // later than its 200 ms, as it may on a loaded machine, and then pushes nothing, nor pops.
  bool keyboardFlagsPushed() const { return out_.find("\x1b[>11u") != std::string::npos; }
  // Reads all that has come so far, waiting for nothing more.
  void readWhatHasCome() {
    while (readSome(0)) {
    }
  }
  // Whether the program still runs or how it ended, and the last it wrote: for a failure.
  std::string howItStands() {
    readWhatHasCome();
    std::string s = !exited_               ? "still running"
                    : WIFEXITED(status_)   ? "exited with status " + std::to_string(WEXITSTATUS(status_))
                    : WIFSIGNALED(status_) ? "ended by signal " + std::to_string(WTERMSIG(status_))
                                           : "ended";
    s += "; it wrote last: \"";
    constexpr size_t tail = 200;
    for (size_t i = out_.size() > tail ? out_.size() - tail : 0; i < out_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(out_[i]);
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      s += c >= 0x20 && c < 0x7f && c != '\\' ? std::string(1, char(c)) : std::string(hex);
    }
    return s + "\"";
  }
  // Waits for each of the picture's 49 rows to be sent after position from: a whole redraw.
  void expectEveryRowAfter(size_t from) {
    for (int row = 1; row <= 49; ++row)
      EXPECT_TRUE(waitFor("\x1b[" + std::to_string(row) + ";1H", from)) << "row " << row;
  }
  // Reads until needle appears after position from; false on time-out or exit.
  bool waitFor(std::string_view needle, size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms_);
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
  // Waits, reading nothing, until done() holds; false when it does not within the patience.
  template <class Done>
  bool within(Done done) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms_);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      usleep(1000);
    }
    return true;
  }
  // Waits until the program has read everything sent to it.
  bool inputTaken() const {
    int unread = 0;
    (void)within([&] { return ioctl(slave_, FIONREAD, &unread) != 0 || unread == 0; });
    return unread == 0;
  }

  // Waits for the program to end and returns its exit status (-1 on time-out or a signal).
  int finish() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms_);
    // Short polls: the program's end does not wake one, as this side holds the slave open.
    while (!exited_ && std::chrono::steady_clock::now() < end) readSome(5);
    readWhatHasCome();
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  void signal(int sig) { kill(pid_, sig); }
  // To the main thread of play run in the child in place of the program.
  void signalMainThread(int sig) { tgkill(pid_, pid_, sig); }
  // Waits until the program has taken sig, so that a second one is not merged with it.
  bool signalTaken(int sig) const {
    return within([&] {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      std::string line;
      unsigned long long pending = ~0ull;
      while (std::getline(status, line))
        if (line.rfind("ShdPnd:", 0) == 0) pending = std::stoull(line.substr(7), nullptr, 16);
      return (pending & (1ull << (sig - 1))) == 0;
    });
  }
  // Stops reading and waits until the program's output has filled the terminal: the slave
  // takes no more bytes.
  bool stallOutput() const {
    return within([&] {
      pollfd p{slave_, POLLOUT, 0};
      return poll(&p, 1, 0) == 0;
    });
  }
  // Waits, reading nothing, until the terminal's reading side holds all it can: what it is given
  // after that stays on its way there, where a drop is the only thing that makes room.
  bool readingSideFull() const {
    return within([&] {
      int held = 0;
      return ioctl(master_, FIONREAD, &held) == 0 && held >= readingSideRoom();
    });
  }
  // Whether the program has ended; reads nothing of its output.
  bool ended() {
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }
  // Waits for the program to end without reading its output; false while it still runs after ms.
  bool endsWithin(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended() && std::chrono::steady_clock::now() < end) usleep(5000);
    return exited_;
  }
  // To the terminal's foreground process group, as the terminal sends Ctrl-Z's signal.
  void signalJob(int sig) {
    if (job_ <= 0) job_ = tcgetpgrp(master_);
    kill(-job_, sig);
  }
  // How often the job's main thread has given up its processor so far (a stop is one such): -1
  // when unknown.
  long jobSwitches() const {
    std::ifstream status("/proc/" + std::to_string(job_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
  }
  // The job's state letter from /proc ('T' stopped), 0 when unknown.
  char jobState() const { return stateIn("/proc/" + std::to_string(job_) + "/stat"); }
  // The state letter of a thread of the program (of the job, for a run as a job), 0 when unknown.
  char threadState(pid_t thread) const { return stateIn("/proc/" + std::to_string(thread) + "/stat"); }
  // Whether the program's main thread (the job's, once signalJob has found it) waits inside write().
  bool mainThreadWaitsInWrite() const { return sleepsInWrite("/proc/" + std::to_string(as_job_ ? job_ : pid_)); }
  void resize(uint16_t columns, uint16_t rows) {
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = rows;
    EXPECT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  }
  // The signal that ended the program, 0 if none did.
  int endingSignal() const { return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

  termios modeNow() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& modeBefore() const { return before_; }
  // The program's standard streams are dups of this slave descriptor made after openpty, so they
  // share its open file description and its status flags.
  bool outputNonBlocking() const { return (fcntl(slave_, F_GETFL) & O_NONBLOCK) != 0; }
  // Makes the program's standard output blocking, as another job on the terminal may.
  void makeOutputBlocking() const { fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) & ~O_NONBLOCK); }
  // The stand-in shell, not the job, is the terminal's foreground.
  bool shellHasTheTerminal() const { return tcgetpgrp(master_) == pid_; }
  // Writes to the terminal, as another job on it would, until it takes no more: the terminal
  // then holds all it can while this side reads nothing. Through a descriptor of its own, so that
  // the program's flags are not touched. How many bytes it took.
  size_t fillOutput() const {
    const int fd = open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    if (fd < 0) return 0;
    size_t taken = fillTerminal(fd);
    // On a loaded machine what it took can still be moving on to the reading side, making room on
    // the way there: once that side is full nothing moves any more, and the room left is filled.
    if (readingSideFull()) taken += fillTerminal(fd);
    close(fd);
    return taken;
  }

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

  bool as_job_ = false;
  int patience_ms_ = default_patience_ms;
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  pid_t job_ = -1;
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
  ASSERT_TRUE(run.waitFor("\x1b[?1000h\x1b[?1006h\x1b[?1003h\x1b[?1049h\x1b[2J\x1b[H"))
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
  const size_t pop = out.rfind("\x1b[<u"), leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(pop, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(pop, leave);
  EXPECT_LT(out.rfind("\x1b[1;1H"), out.rfind("\x1b[?25h"));  // cursor shown after the last frame
  EXPECT_NE(out.find("\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m", leave), std::string::npos);
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
  EXPECT_FALSE(run.outputNonBlocking());
}

// One terminal cell as a row of frame bytes leaves it: the character and its 24-bit colours
// (-1: the terminal's default).
struct RowCell {
  uint32_t ch = 0;
  int fg = -1, bg = -1;
};

constexpr int rgb(int r, int g, int b) { return r << 16 | g << 8 | b; }

// The cells a row's bytes write, from just after its cursor move up to the next one: colour and
// reset sequences are followed, UTF-8 is decoded, anything else is passed over.
std::vector<RowCell> replayRow(std::string_view in) {
  std::vector<RowCell> cells;
  int fg = -1, bg = -1;
  for (size_t i = 0; i < in.size();) {
    if (in[i] == '\x1b' && i + 1 < in.size() && in[i + 1] == '[') {
      size_t k = i + 2;
      while (k < in.size() && (uint8_t(in[k]) < 0x40 || uint8_t(in[k]) > 0x7E)) ++k;
      if (k == in.size() || in[k] == 'H') break;
      const std::string_view params = in.substr(i + 2, k - i - 2);
      int r = 0, g = 0, b = 0;
      if (params == "0") {
        fg = bg = -1;
      } else if (std::sscanf(std::string(params).c_str(), "38;2;%d;%d;%d", &r, &g, &b) == 3) {
        fg = rgb(r, g, b);
      } else if (std::sscanf(std::string(params).c_str(), "48;2;%d;%d;%d", &r, &g, &b) == 3) {
        bg = rgb(r, g, b);
      }
      i = k + 1;
      continue;
    }
    const uint8_t lead = uint8_t(in[i]);
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    uint32_t ch = n == 1 ? lead : lead & (0x3Fu >> (n - 1));
    for (size_t j = 1; j < n && i + j < in.size(); ++j) ch = ch << 6 | (uint8_t(in[i + j]) & 0x3Fu);
    if (lead >= 0x20) cells.push_back({ch, fg, bg});
    i += n;
  }
  return cells;
}

// The status line in a frame's bytes: on the picture's top row from its second column, light ink
// on near-black paper, the scene's name and the keys. The clock's parts (t= and the beat) change
// from run to run and are only checked to be numbers.
TEST(LivePlayer, StatusLineIsDrawnInItsPlaceInItsColours) {
  PtyRun run(200, 50);
  ASSERT_TRUE(run.startPlay());
  run.send("c");
  // Play has just begun: the intro runs until beat 16, almost 7 s in.
  const std::string name = " zolk demo // intro (SCENE-1)   t=";
  const std::string keys = "   [space]pause [n]next [1-8]jump [r]restart [c]hide [q]quit ";
  ASSERT_TRUE(run.waitFor(keys));
  const size_t text = run.output().find(" zolk demo // ");
  // The line's row is whole once the next frame has begun: the clock's parts change its row.
  ASSERT_TRUE(run.waitFor("\x1b[1;1H", text));
  const std::string& out = run.output();
  const size_t top_row = out.rfind("\x1b[1;1H", text);
  ASSERT_NE(top_row, std::string::npos);
  const std::vector<RowCell> cells = replayRow(std::string_view(out).substr(top_row + 6));
  ASSERT_EQ(cells.size(), 200u) << "a whole row";
  std::string row;
  for (const RowCell& c : cells) row += c.ch < 0x80 ? char(c.ch) : '#';
  ASSERT_EQ(row.compare(1, name.size(), name), 0) << "not from the top row's second column: " << row;
  // The clock's parts: digits and points, "s  beat ", digits and points.
  size_t at = 1 + name.size();
  const auto number = [&] {
    const size_t from = at;
    while (at < row.size() && ((row[at] >= '0' && row[at] <= '9') || row[at] == '.')) ++at;
    return at > from;
  };
  ASSERT_TRUE(number()) << row;
  ASSERT_EQ(row.compare(at, 8, "s  beat "), 0) << row;
  at += 8;
  ASSERT_TRUE(number()) << row;
  ASSERT_EQ(row.compare(at, keys.size(), keys), 0) << row;
  const size_t end = at + keys.size();
  ASSERT_LT(end, cells.size());
  const int ink = rgb(154, 224, 240), paper = rgb(2, 6, 12);
  const auto inStatusColours = [&](const RowCell& c) { return c.fg == ink && c.bg == paper; };
  size_t first_other = 1;
  while (first_other < end && inStatusColours(cells[first_other])) ++first_other;
  char seen[64];
  std::snprintf(seen, sizeof seen, "%06x on %06x", unsigned(cells[first_other].fg),
                unsigned(cells[first_other].bg));
  EXPECT_EQ(first_other, end) << "column " << first_other << " is " << seen << ", not 9ae0f0 on 02060c";
  // The picture on either side.
  EXPECT_FALSE(inStatusColours(cells[0]));
  EXPECT_FALSE(inStatusColours(cells[end]));
  run.send("q");
  EXPECT_EQ(run.finish(), 0);
}

TEST(LivePlayer, TerminationSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGQUIT}) {
    PtyRun run(200, 50);
    ASSERT_TRUE(run.startPlay(true));
    run.signal(sig);
    EXPECT_EQ(run.finish(), -1) << sig;
    EXPECT_EQ(run.endingSignal(), sig);
    const std::string& out = run.output();
    const size_t leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << sig;
    if (run.keyboardFlagsPushed()) {
      EXPECT_LT(out.rfind("\x1b[<u"), leave) << sig;
    }
    EXPECT_LT(out.rfind("\x1b[?25h"), leave) << sig;
    EXPECT_NE(out.find("\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m", leave), std::string::npos) << sig;
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << sig;
    EXPECT_FALSE(run.outputNonBlocking()) << sig;
  }
}

// The terminal stops reading (a stalled link, a frozen window) and the pty fills up.
TEST(LivePlayer, QuitEndsPlayWhileTheTerminalReadsNothing) {
  struct Case {
    const char* name;
    bool resize_first;  // a redraw the main loop must not wait on the writer for
    const char* key;    // sent as typed, or null
    int sig;            // sent, and the one that ends the program; 0 for neither
    int status;         // as finish() gives it
  };
  const Case cases[] = {{"q key", false, "q", 0, 0},
                        {"SIGTERM", false, nullptr, SIGTERM, -1},
                        {"resize, then q key", true, "q", 0, 0}};
  for (const Case& c : cases) {
    PtyRun run(200, 50);
    ASSERT_TRUE(run.startPlay());
    ASSERT_TRUE(run.stallOutput()) << c.name;
    if (c.resize_first) run.resize(190, 50);
    if (c.key) run.send(c.key);
    if (c.sig) run.signal(c.sig);
    EXPECT_TRUE(run.endsWithin(quit_bound_ms)) << c.name << " did not end play during the stall";
    EXPECT_EQ(run.finish(), c.status) << c.name;
    EXPECT_EQ(run.endingSignal(), c.sig) << c.name;
    const std::string& out = run.output();
    const size_t leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << c.name;
    EXPECT_NE(out.find("\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m", leave), std::string::npos) << c.name;
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
    EXPECT_FALSE(run.outputNonBlocking()) << c.name;
  }
}

// Two different quit signals, so that the one that ends the program tells which path ended it: the
// orderly teardown re-raises the first, the second's own path raises the second. Held stopped,
// the program takes both at once when it goes on, so the second cannot come after the first one's
// teardown is over. Linux delivers signals pending together lowest first, and a quit handler holds
// the other quit signals while it runs: SIGHUP is the first, SIGTERM the second.
TEST(LivePlayer, SecondQuitSignalDuringAStallEndsPlayAtOnce) {
  PtyRun run(200, 50, true);
  ASSERT_TRUE(run.startPlay());
  ASSERT_TRUE(run.stallOutput());
  run.signalJob(SIGSTOP);
  for (int i = 0; i < quit_bound_ms / 10 && run.jobState() != 'T'; ++i) usleep(10000);
  ASSERT_EQ(run.jobState(), 'T') << "not stopped";
  run.signalJob(SIGHUP);
  run.signalJob(SIGTERM);
  run.signalJob(SIGCONT);
  EXPECT_TRUE(run.endsWithin(quit_bound_ms)) << "still running after the second signal";
  EXPECT_EQ(run.finish(), -1);
  EXPECT_EQ(run.endingSignal(), SIGTERM) << "not ended by the second signal's own path";
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
  EXPECT_FALSE(run.outputNonBlocking());
}

TEST(LivePlayer, StopDuringAStallGivesTheTerminalBack) {
  PtyRun run(200, 50, true);
  ASSERT_TRUE(run.startPlay());
  ASSERT_TRUE(run.stallOutput());
  run.signalJob(SIGTSTP);
  for (int i = 0; i < quit_bound_ms / 10 && run.jobState() != 'T'; ++i) usleep(10000);
  EXPECT_EQ(run.jobState(), 'T') << "no stop during the stall";
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
  EXPECT_FALSE(run.outputNonBlocking());
}

TEST(LivePlayer, PlayEndsByItselfAfterTheLastBeat) {
  PtyRun run(200, 50, false, 45000);
  ASSERT_TRUE(run.startPlay());
  run.send("8");  // chapter 8 at beat 646: about 23 s of play are left
  EXPECT_EQ(run.finish(), 0);
  const std::string& out = run.output();
  const size_t leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(out.rfind("\x1b[?25h"), leave);
  EXPECT_NE(out.find("\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m", leave), std::string::npos);
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
}

TEST(LivePlayer, StopGivesTheTerminalBackAndContinueSetsItUpAgain) {
  PtyRun run(200, 50, true);
  ASSERT_TRUE(run.startPlay(true));
  const size_t before_stop = run.output().size();
  run.signalJob(SIGTSTP);
  ASSERT_TRUE(run.waitFor("\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m", before_stop)) << "no restore on stop";
  const size_t restored = run.output().find("\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m", before_stop);
  const size_t leave = run.output().find("\x1b[?1049l", before_stop);
  ASSERT_NE(leave, std::string::npos);
  const bool pushed = run.keyboardFlagsPushed();
  if (pushed) {
    EXPECT_LT(run.output().find("\x1b[<u", before_stop), leave);
  }
  EXPECT_LT(run.output().find("\x1b[?25h", before_stop), leave);
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << "raw mode kept while stopped";
  for (int i = 0; i < 100 && run.jobState() != 'T'; ++i) usleep(10000);
  EXPECT_EQ(run.jobState(), 'T');
  EXPECT_FALSE(run.outputNonBlocking()) << "non-blocking output kept while stopped";

  run.signalJob(SIGCONT);
  ASSERT_TRUE(run.waitFor("\x1b[?1049h\x1b[2J\x1b[H", restored)) << "no set-up after continue";
  const size_t again = run.output().find("\x1b[?1049h", restored);
  ASSERT_TRUE(run.waitFor("\x1b[?25l", again));
  if (pushed) {
    ASSERT_TRUE(run.waitFor("\x1b[>11u", again));
  }
  ASSERT_TRUE(run.waitFor("\x1b[1;1H", again)) << "no redraw after continue";
  EXPECT_FALSE(sameMode(run.modeNow(), run.modeBefore()));  // raw again
  run.send("q");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
}

TEST(LivePlayer, ResizeThenAFrameSendsEveryRowAlsoWhilePaused) {
  PtyRun run(200, 50);
  ASSERT_TRUE(run.startPlay());
  run.send("c");
  ASSERT_TRUE(run.waitFor(" zolk demo // "));
  run.send(" ");
  ASSERT_TRUE(run.waitFor(" [PAUSED]"));
  usleep(200000);  // paused frames change nothing, so they send nothing
  run.resize(180, 49);
  const size_t resized = run.output().size();
  ASSERT_TRUE(run.waitFor("\x1b[2J", resized));
  const size_t cleared = run.output().find("\x1b[2J", resized);
  run.expectEveryRowAfter(cleared);
  run.send("q");
  EXPECT_EQ(run.finish(), 0);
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

// Play writes through a descriptor of its own on the terminal: standard output's open file,
// which the shell and every job on the terminal share, never becomes non-blocking, so not even
// a SIGKILL can leave it so.
TEST(LivePlayer, SharedOutputNeverBecomesNonBlocking) {
  PtyRun run(200, 50);
  ASSERT_TRUE(run.startPlay());
  EXPECT_FALSE(run.outputNonBlocking()) << "while playing";
  run.signal(SIGKILL);
  EXPECT_EQ(run.finish(), -1);
  EXPECT_EQ(run.endingSignal(), SIGKILL);
  EXPECT_FALSE(run.outputNonBlocking()) << "after SIGKILL";
}

// What the signal path writes from position from in out: the keyboard flags popped and the
// cursor shown, then the alternate screen left and mouse reporting off. Where it ends in out;
// npos, a failure, when the alternate screen is not left.
size_t givenBackAfter(const std::string& out, size_t from, const char* name) {
  const size_t leave = out.find("\x1b[?1049l", from);
  if (leave == std::string::npos) {
    ADD_FAILURE() << name << ": alternate screen not left";
    return leave;
  }
  const bool pushed = out.find("\x1b[>11u") < leave;
  EXPECT_EQ(out.find("\x1b[<u", from) < leave, pushed) << name << ": keyboard flags pushed " << pushed;
  EXPECT_LT(out.find("\x1b[?25h", from), leave) << name << ": cursor not shown";
  const std::string restore = "\x1b[?1049l\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m\r\n";
  EXPECT_EQ(out.substr(leave, restore.size()), restore) << name;
  return leave + restore.size();
}

// Signals nothing asks to end play with still end it the way they would have, with the terminal
// put back first: every one the player takes, and both ends of the real-time range as the C
// library gives it at run time.
TEST(LivePlayer, EveryOtherEndingSignalRestoresTheTerminalThenEndsAsBefore) {
  struct Case {
    const char* name;
    int sig;
    bool fault = false;    // the sanitizer build reports it and exits with a status instead
    bool stalled = false;  // the terminal reads nothing: the writer thread waits in the middle of a frame
  };
  const Case cases[] = {{"SIGUSR1", SIGUSR1},
                        {"SIGUSR2 during a stall", SIGUSR2, false, true},
                        {"SIGALRM", SIGALRM},
                        {"SIGVTALRM", SIGVTALRM},
                        {"SIGPROF", SIGPROF},
                        {"SIGIO", SIGIO},
                        {"SIGXCPU", SIGXCPU},
                        {"SIGXFSZ", SIGXFSZ},
                        {"SIGPWR", SIGPWR},
                        {"SIGSTKFLT", SIGSTKFLT},
                        {"SIGSEGV", SIGSEGV, true},
                        {"SIGBUS", SIGBUS, true},
                        {"SIGFPE", SIGFPE, true},
                        {"SIGILL", SIGILL},
                        {"SIGABRT", SIGABRT},
                        {"SIGTRAP", SIGTRAP},
                        {"SIGSYS", SIGSYS},
                        {"SIGRTMIN", SIGRTMIN},
                        {"SIGRTMAX", SIGRTMAX}};
#if defined(__SANITIZE_ADDRESS__)
  const bool sanitized = true;
#else
  const bool sanitized = false;
#endif
  for (const Case& c : cases) {
    PtyRun run(200, 50);
    ASSERT_TRUE(run.startPlay(true)) << c.name;
    const size_t playing = run.output().size();
    if (c.stalled) {
      ASSERT_TRUE(run.stallOutput()) << c.name;
    }
    run.signal(c.sig);
    const int status = run.finish();
    if (sanitized && c.fault) {
      EXPECT_GT(status, 0) << c.name;
    } else {
      EXPECT_EQ(status, -1) << c.name;
      EXPECT_EQ(run.endingSignal(), c.sig) << c.name;
    }
    // Nothing after the restore, no frame bytes the writer thread still had on its way; but for
    // the sanitizer's report of a fault.
    const size_t restored = givenBackAfter(run.output(), playing, c.name);
    if (restored != std::string::npos && !(sanitized && c.fault)) {
      EXPECT_EQ(run.output().size(), restored) << c.name;
    }
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
  }
}

// Real faults, raised by the processor itself: a read of a page nothing may read, and an integer
// division by zero in assembly, where no sanitizer check can stand in for the processor's.
void readForbiddenPage() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  (void)*static_cast<volatile char*>(page);
}

void divideByZero() {
  int quotient = 1;
  const int zero = 0;
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(zero) : "edx", "cc");
}

struct FaultCase {
  const char* name;
  void (*fault)();
  int sig;
  bool other_thread;  // else on the main thread, which runs the frame loop
};
const FaultCase* fault_case = nullptr;  // set before the child is forked

void* faultHere(void*) {
  fault_case->fault();
  return nullptr;
}

// Runs in the frame loop, through the overlay hook: the writer thread has frames to write by then.
void faultAtTheThirdFrame(Surface&, float) {
  static int frames = 0;
  if (++frames < 3) return;
  if (!fault_case->other_thread) {
    fault_case->fault();
    return;
  }
  pthread_t thread;
  if (pthread_create(&thread, nullptr, faultHere, nullptr) == 0) pthread_join(thread, nullptr);
}

// The action a fault had before play: it tells whether the processor raised the signal, then lets
// the faulting instruction run again under the default action.
void reportFaultThenDefault(int sig, siginfo_t* info, void*) {
  const std::string_view text = info->si_code > 0 ? "[raised by the processor]" : "[sent]";
  (void)!write(STDERR_FILENO, text.data(), text.size());
  signal(sig, SIG_DFL);
}

// The action sig has before play starts.
void actBeforePlay(int sig, void (*action)(int, siginfo_t*, void*)) {
  struct sigaction before {};
  before.sa_sigaction = action;
  sigemptyset(&before.sa_mask);
  before.sa_flags = SA_SIGINFO;
  sigaction(sig, &before, nullptr);
}

// The player's own code in the child, as main runs it, with overlay drawn on each frame's screen.
void playWithOverlay(void (*overlay)(Surface&, float), float song_beats = 700) {
  GeneralAllocator allocator;
  Clock clock;
  Demo demo;
  demo.allocator = &allocator;
  demo.clock = &clock;
  demo.song_beats = song_beats;
  demo.overlay_hook = overlay;
  demo.canvas_hook = noopCanvasHook;
  (void)runLive(allocator, demo);
}

// With a fault in its frame loop.
void playUntilAFault() {
  actBeforePlay(fault_case->sig, reportFaultThenDefault);
  playWithOverlay(faultAtTheThirdFrame);
}

// A fault on any thread puts the terminal back, then happens again under the action it had, so
// that it ends the process where it really was (a core dump or a sanitizer's report shows that
// place), not as a signal sent.
TEST(LivePlayer, RealFaultRestoresTheTerminalThenFaultsAgainUnderItsPreviousAction) {
  const FaultCase cases[] = {{"bad read on the main thread", readForbiddenPage, SIGSEGV, false},
                             {"bad read on another thread", readForbiddenPage, SIGSEGV, true},
                             {"division by zero on the main thread", divideByZero, SIGFPE, false},
                             {"division by zero on another thread", divideByZero, SIGFPE, true}};
  for (const FaultCase& c : cases) {
    fault_case = &c;
    PtyRun run(200, 50, false, default_patience_ms, {.no_echo = true, .play = playUntilAFault});
    ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c")) << c.name;
    run.send("\x1b[?1u\x1b[?62c");
    EXPECT_EQ(run.finish(), -1) << c.name;
    EXPECT_EQ(run.endingSignal(), c.sig) << c.name;
    // The previous action ran after the restore: no frame bytes came between.
    const size_t restored = givenBackAfter(run.output(), 0, c.name);
    if (restored != std::string::npos) {
      EXPECT_EQ(run.output().substr(restored), "[raised by the processor]") << c.name;
    }
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
  }
}

// Eight threads that read a forbidden page at the same moment, as every row worker does at once
// when a scene's drawing code faults.
constexpr int faulting_threads = 8;
pthread_barrier_t fault_barrier;
const volatile char* forbidden_page = nullptr;

void* faultWithTheOthers(void*) {
  pthread_barrier_wait(&fault_barrier);
  (void)*forbidden_page;
  return nullptr;
}

// At the third frame the main thread and seven more fault together.
void faultOnEightThreadsAtTheThirdFrame(Surface&, float) {
  static int frames = 0;
  if (++frames < 3) return;
  forbidden_page = static_cast<const char*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  pthread_barrier_init(&fault_barrier, nullptr, faulting_threads);
  for (int i = 1; i < faulting_threads; ++i) {
    pthread_t thread;
    pthread_create(&thread, nullptr, faultWithTheOthers, nullptr);
  }
  faultWithTheOthers(nullptr);
}

void playUntilEightThreadsFault() {
  actBeforePlay(SIGSEGV, reportFaultThenDefault);
  playWithOverlay(faultOnEightThreadsAtTheThirdFrame);
}

// Handlers on several threads at once give the terminal back once, whole, before any of them lets
// its fault end the process.
TEST(LivePlayer, FaultsOnEightThreadsAtOnceGiveTheTerminalBackWhole) {
  constexpr int repetitions = 25;
  for (int i = 0; i < repetitions; ++i) {
    PtyRun run(200, 50, false, default_patience_ms, {.no_echo = true, .play = playUntilEightThreadsFault});
    ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c")) << "run " << i;
    run.send("\x1b[?1u\x1b[?62c");
    EXPECT_EQ(run.finish(), -1) << "run " << i;
    EXPECT_EQ(run.endingSignal(), SIGSEGV) << "run " << i;
    const size_t restored = givenBackAfter(run.output(), 0, ("run " + std::to_string(i)).c_str());
    if (restored == std::string::npos) return;
    // Then only the faults under their previous action, however many of them got that far.
    std::string after = run.output().substr(restored);
    const std::string report = "[raised by the processor]";
    for (size_t at; (at = after.find(report)) == 0;) after.erase(0, report.size());
    EXPECT_EQ(after, "") << "run " << i;
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << "run " << i;
  }
}

// Waits, up to a limit no run comes near, until done() holds.
bool waitInChild(bool (*done)()) {
  for (int ms = 0; ms < 10000 && !done(); ++ms) poll(nullptr, 0, 1);
  return done();
}

// A frame write held inside write() while SIGUSR1 is taken: its bytes reach the terminal however
// the descriptor it went through is changed meanwhile, as a write already under way does.
volatile sig_atomic_t signal_path_waits_for_writer = 0, signal_handed_on = 0, held_write_done = 0;
std::atomic<int> frame_writes{0};

ssize_t holdTheThirdFrameWrite(int fd, const void* data, size_t size) {
  if (++frame_writes != 3) return write(fd, data, size);
  const int reached = dup(fd);
  tgkill(getpid(), getpid(), SIGUSR1);  // to the main thread
  // Until the signal path waits for this write, or, where it does not, has handed its signal on.
  waitInChild([] { return signal_path_waits_for_writer || signal_handed_on; });
  const ssize_t written = write(reached, data, size);
  close(reached);
  held_write_done = 1;
  return written;
}

void noteTheWaitForTheWriter(RestoreStep step) {
  if (step == RestoreStep::waiting_for_writer) signal_path_waits_for_writer = 1;
}

// SIGUSR1's action before play: once the held write is done, says it ran and ends the process.
void endOnceTheWriteIsDone(int sig, siginfo_t*, void*) {
  signal_handed_on = 1;
  waitInChild([] { return held_write_done != 0; });
  const std::string_view text = "[previous action]";
  (void)!write(STDERR_FILENO, text.data(), text.size());
  signal(sig, SIG_DFL);
  raise(sig);
}

void playWithAFrameWriteHeld() {
  actBeforePlay(SIGUSR1, endOnceTheWriteIsDone);
  frame_write_call = holdTheThirdFrameWrite;
  restore_step_hook = noteTheWaitForTheWriter;
  playWithOverlay(nullptr);
}

// The restore waits out a frame write that is under way as the signal comes: no frame bytes
// follow it.
TEST(LivePlayer, SignalPathWaitsOutAFrameWriteUnderWay) {
  PtyRun run(200, 50, false, default_patience_ms, {.no_echo = true, .play = playWithAFrameWriteHeld});
  ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c"));
  run.send("\x1b[?1u\x1b[?62c");
  EXPECT_EQ(run.finish(), -1);
  EXPECT_EQ(run.endingSignal(), SIGUSR1);
  const size_t restored = givenBackAfter(run.output(), 0, "held write");
  if (restored != std::string::npos) {
    EXPECT_EQ(run.output().substr(restored), "[previous action]");
  }
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
}

// What the child's give-backs did, step by step, in memory it shares with the test: read in the
// child by the hooks, and by the test once the child has ended, however it ended.
enum class Noted : uint8_t { step, restore_write, previous_action };
struct GiveBackEvent {
  std::atomic<bool> complete{false};  // set last
  Noted what = Noted::step;
  RestoreStep step{};
  pid_t thread = 0;
  int64_t at_ns = 0;            // on the monotonic clock
  long voluntary_switches = 0;  // the thread's so far: as a step's hook ends, as a write begins
  size_t size = 0;              // a write's, and as much of its text as fits
  char text[96];
};
constexpr int give_back_log_room = 4096;
constexpr int restore_steps = int(RestoreStep::taking) + 1;
struct GiveBackLog {
  int room = give_back_log_room;  // events kept: the rest are only counted, and cost next to nothing
  std::atomic<int> count{0};
  // Each step's count on any thread, also once the events no longer fit: a restore that tries
  // write after write notes thousands.
  std::atomic<int> steps[restore_steps]{};
  // Where the restore's clock stands still, for a test that holds it (0 while it runs on), and
  // whether the program has read it there.
  std::atomic<int64_t> clock_stop_ns{0};
  std::atomic<bool> clock_read_at_stop{false};
  // The restore's writes begun and those that have returned, on any thread.
  std::atomic<int> restore_writes_begun{0};
  std::atomic<int> restore_writes_done{0};
  // The frame writer's thread as it begins a write the test waits for.
  std::atomic<pid_t> blocked_writer{0};
  // Set by the test: from then on the frames go nowhere, for a test that fills the terminal itself.
  std::atomic<bool> frames_stopped{false};
  // Set by the test: the player's clock stands still while it is.
  std::atomic<bool> clock_held{false};
  GiveBackEvent events[give_back_log_room];
};
GiveBackLog* give_back_log = nullptr;

// Empties the log, to keep room events; the first call, before any child that notes is forked,
// makes it.
void freshGiveBackLog(int room = give_back_log_room) {
  static void* const shared =
      mmap(nullptr, sizeof(GiveBackLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  give_back_log = new (shared) GiveBackLog;
  give_back_log->room = std::min(room, give_back_log_room);
}

// A sleep or a wait the thread made, as a pause does; being run off its processor is not one.
long voluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// An event to fill in and mark complete, with the thread's voluntary switches so far; null once
// the log is full.
GiveBackEvent* noteEvent(Noted what) {
  if (!give_back_log) return nullptr;
  const int at = give_back_log->count.fetch_add(1);
  if (at >= give_back_log->room) return nullptr;
  GiveBackEvent& e = give_back_log->events[at];
  e.what = what;
  e.thread = pid_t(gettid());
  e.at_ns = int64_t(systemClockNow());
  e.voluntary_switches = voluntarySwitches();
  return &e;
}

// Every test's step hook calls this: before anything that may end the process, and after
// anything that may sleep where the test checks the restore's write.
void noteStep(RestoreStep step) {
  if (give_back_log) ++give_back_log->steps[int(step)];
  if (GiveBackEvent* e = noteEvent(Noted::step)) {
    e->step = step;
    e->complete.store(true);
  }
}

// What another job does just before each write of the restore, if anything: true when it keeps
// that write out.
bool (*before_each_restore_write)() = nullptr;
// The first write that gets anything in takes only a quarter of the text, as a terminal with
// little room does: it ends inside an escape sequence.
bool first_restore_write_short = false;

ssize_t noteRestoreWrite(int fd, const void* data, size_t size) {
  GiveBackEvent* e = noteEvent(Noted::restore_write);
  ++give_back_log->restore_writes_begun;
  const bool kept_out = before_each_restore_write && before_each_restore_write();
  static bool cut = false;
  const bool cut_now = first_restore_write_short && !cut;
  const ssize_t written = kept_out ? (errno = EAGAIN, -1) : write(fd, data, cut_now ? size / 4 : size);
  cut = cut || (cut_now && written > 0);
  const int saved_errno = errno;
  ++give_back_log->restore_writes_done;
  if (e) {
    e->size = size;
    std::memcpy(e->text, data, std::min(size, sizeof e->text));
    e->complete.store(true);
  }
  errno = saved_errno;
  return written;
}

// The events noted so far, in order.
std::vector<const GiveBackEvent*> notedEvents() {
  std::vector<const GiveBackEvent*> events;
  const int count = std::min(give_back_log->count.load(), give_back_log->room);
  for (int i = 0; i < count; ++i)
    if (give_back_log->events[i].complete.load()) events.push_back(&give_back_log->events[i]);
  return events;
}

// On thread, or on any with 0. Allocates nothing: the child's handlers call it.
int timesNoted(pid_t thread, RestoreStep step) {
  if (thread == 0) return give_back_log->steps[int(step)].load();
  int times = 0;
  const int count = std::min(give_back_log->count.load(), give_back_log->room);
  for (int i = 0; i < count; ++i) {
    const GiveBackEvent& e = give_back_log->events[i];
    times += e.complete.load() && e.what == Noted::step && (thread == 0 || e.thread == thread) && e.step == step;
  }
  return times;
}

// The log as text, for a failure: each event's thread, time and what it was.
std::string describeGiveBackLog() {
  static const char* const steps[] = {"waiting for holder", "waiting for writer", "mode given back",
                                      "wrote",              "flushed",            "taking"};
  std::string s;
  const std::vector<const GiveBackEvent*> events = notedEvents();
  for (const GiveBackEvent* e : events) {
    s += "\n  thread " + std::to_string(e->thread) + " at " + std::to_string((e->at_ns - events[0]->at_ns) / 1000) +
         " us: ";
    if (e->what == Noted::step) s += steps[int(e->step)];
    if (e->what == Noted::restore_write) s += "write of " + std::to_string(e->size) + " bytes";
    if (e->what == Noted::previous_action) s += "previous action";
  }
  return s;
}

// The threads that gave the terminal's mode back.
std::vector<pid_t> threadsThatGaveBack() {
  std::vector<pid_t> threads;
  for (const GiveBackEvent* e : notedEvents())
    if (e->what == Noted::step && e->step == RestoreStep::mode_given_back &&
        std::find(threads.begin(), threads.end(), e->thread) == threads.end())
      threads.push_back(e->thread);
  return threads;
}

// All the restore says, as one write sends it.
std::string restoreText(bool keyboard_flags) {
  return std::string("\x18\x1b[0m\x1b[?25h") + (keyboard_flags ? "\x1b[<u" : "") +
         "\x1b[?1049l\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m\n";
}

// Each write of the restore asks for all of it, and comes at once after what its thread did
// before: the mode given back, a drop, or a try that did not get in; not even a pause comes
// between.
void expectEachRestoreWriteWholeAndAtOnce(const std::string& text, const char* name) {
  const std::vector<const GiveBackEvent*> events = notedEvents();
  int writes = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const GiveBackEvent& write = *events[i];
    if (write.what != Noted::restore_write) continue;
    ++writes;
    EXPECT_EQ(std::string(write.text, std::min(write.size, sizeof write.text)), text)
        << name << ": write " << writes << " of " << write.size << " bytes";
    const GiveBackEvent* before = nullptr;
    for (size_t k = i; k-- > 0 && !before;)
      if (events[k]->thread == write.thread) before = events[k];
    if (!before || before->what != Noted::step) {
      ADD_FAILURE() << name << ": write " << writes << " with no step before it";
      continue;
    }
    EXPECT_EQ(write.voluntary_switches, before->voluntary_switches)
        << name << ": write " << writes << " came after a pause";
  }
}

// Another job on the terminal that writes without pause, with non-blocking writes: it fills the
// terminal whenever a give-back gives it time, and takes the room a first drop makes before the
// restore does; the restore wins the room of the second.
//
// A drop gives some of its room back only once the machine gets to it, which on a loaded machine
// can be after the job's last write: until the second drop the job keeps every restore write out,
// as one that never pauses would take that room first.
int other_job_fd = -1;

void openAnotherJobOnTheTerminal() {
  char name[PATH_MAX];
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) _exit(126);
  other_job_fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (other_job_fd < 0) _exit(126);
}

// The ways out of play, each beside another job.
struct WayOutCase {
  const char* name;
  const char* key;        // typed, or null
  int sig;                // sent, or 0
  float song_beats;       // where the show ends by itself
  int ends_by;            // the signal that ends the program, 0 when it exits with status 0
};
const WayOutCase* way_out_case = nullptr;  // set before the child is forked

bool restore_goes_first = false;  // into the room of the second drop

void anotherJobWritesWithoutPause(RestoreStep step) {
  static int drops = 0;
  static bool killed = false;
  if (step == RestoreStep::taking) return;  // not a give-back
  if (step == RestoreStep::flushed) ++drops;
  restore_goes_first = step == RestoreStep::flushed && drops >= 2;
  if (!restore_goes_first) fillTerminal(other_job_fd);
  // The shell's kill of a stopped job, here as the stop gives the terminal back: it is held until
  // then, and ends play before it could take the terminal again.
  if (way_out_case->sig == SIGTSTP && !killed) {
    killed = true;
    raise(SIGTERM);
  }
  noteStep(step);
}

void playBesideAnotherJob() {
  openAnotherJobOnTheTerminal();
  restore_step_hook = anotherJobWritesWithoutPause;
  restore_write_call = noteRestoreWrite;
  before_each_restore_write = [] {
    if (restore_goes_first) return false;
    fillTerminal(other_job_fd);
    return true;
  };
  playWithOverlay(nullptr, way_out_case->song_beats);
}

// Every way out gets the restore in past another job's output on a terminal that reads nothing:
// whole, in one write, tried again at once, and after a while after drops.
TEST(LivePlayer, EveryWayOutGetsItsRestoreInPastAnotherJobsOutput) {
  const WayOutCase cases[] = {{"SIGUSR1", nullptr, SIGUSR1, 700, SIGUSR1},
                              {"q key", "q", 0, 700, 0},
                              {"SIGINT", nullptr, SIGINT, 700, SIGINT},
                              {"a stop", nullptr, SIGTSTP, 700, SIGTERM},
                              {"the end of the show", nullptr, 0, 4, 0}};
  for (const WayOutCase& c : cases) {
    way_out_case = &c;
    freshGiveBackLog();
    PtyRun run(200, 50, false, default_patience_ms, {.play = playBesideAnotherJob});
    ASSERT_TRUE(run.startPlay(true)) << c.name;
    const size_t playing = run.output().size();
    // From here on nothing but a drop makes room, however late the machine moves what it was given.
    ASSERT_TRUE(run.readingSideFull()) << c.name;
    if (c.key) run.send(c.key);
    if (c.sig) run.signal(c.sig);
    // Read nothing until it has ended: the terminal stays as full as the other job leaves it.
    EXPECT_TRUE(run.endsWithin(default_patience_ms)) << c.name;
    EXPECT_EQ(run.finish(), c.ends_by ? -1 : 0) << c.name;
    EXPECT_EQ(run.endingSignal(), c.ends_by) << c.name;
    const size_t restored = givenBackAfter(run.output(), playing, c.name);
    if (restored != std::string::npos) {
      EXPECT_EQ(run.output().find_first_not_of('x', restored), std::string::npos) << c.name;
    }
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
    expectEachRestoreWriteWholeAndAtOnce(restoreText(run.keyboardFlagsPushed()), c.name);
    EXPECT_GE(timesNoted(0, RestoreStep::flushed), 2) << c.name << ": the other job never got in first"
                                                      << describeGiveBackLog();
  }
}

// Another job on the terminal that writes with blocking writes, as `yes &` or a build in the
// background does. A terminal lets one writer in at a time, and one that waits inside write() for
// room keeps the others out until it returns.
//
// Until the restore begins it writes without pause. From then on it gives way between two of its
// writes until a try of the restore begun after the first has returned: the machine, however few its
// processors or busy, then lets the restore run there, where a try made at once gets in.
constexpr char job_byte = '\x01';
int blocking_job_fd = -1;
int restore_writes_begun_as_the_job_gave_way = 0;

void* writeBlocksGivingWayToTheRestore(void*) {
  static char block[4096];
  std::memset(block, job_byte, sizeof block);
  for (;;) {
    (void)!write(blocking_job_fd, block, sizeof block);
    restore_writes_begun_as_the_job_gave_way = give_back_log->restore_writes_begun.load();
    if (restore_writes_begun_as_the_job_gave_way == 0) continue;
    waitInChild([] { return give_back_log->restore_writes_done.load() > restore_writes_begun_as_the_job_gave_way; });
  }
}

void startAJobWhoseWritesBlockAtTheSecondFrame(Surface&, float) {
  static int frames = 0;
  if (++frames != 2) return;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, writeBlocksGivingWayToTheRestore, nullptr) != 0) _exit(126);
  pthread_detach(thread);
}

// Ways out on a terminal that reads.
struct ReadingCase {
  const char* name;
  const char* key;      // typed, or null
  int sig;              // sent, or 0
  int ends_by;          // the signal that ends the program, 0 when it exits with status 0
  bool beside_a_job;    // whose writes block
  bool pauses = false;  // the terminal, full, reads nothing until the restore has tried a while
  bool short_first_write = false;
};
const ReadingCase* reading_case = nullptr;  // set before the child is forked

// The tenth of a second the program promises to wait for room before it drops anything.
constexpr int64_t room_patience_ns = 100000000;

// The restore's clock, held: it runs from the program's first reading of it after the mode is given
// back, where the restore's patience starts, to 1 ns short of the end of that patience, and stands
// still there. So it runs past any drop that comes sooner than it should, and no wait of the
// program's runs out, however late a loaded machine lets the terminal read: the program tries again
// and again until it does.
std::atomic<pid_t> mode_given_back_on{0};

__int128 restoreClockHeldShortOfADrop() {
  const int64_t now = int64_t(systemClockNow());
  int64_t stop = give_back_log->clock_stop_ns.load();
  if (stop == 0 && mode_given_back_on.load() == gettid())
    give_back_log->clock_stop_ns.compare_exchange_strong(stop, now + room_patience_ns - 1);
  if (stop == 0 || now < stop) return now;
  give_back_log->clock_read_at_stop.store(true);
  return stop;
}

void holdTheClockAsTheModeIsGivenBack(RestoreStep step) {
  pid_t nobody = 0;
  if (step == RestoreStep::mode_given_back) mode_given_back_on.compare_exchange_strong(nobody, gettid());
  noteStep(step);
}

ssize_t writeFramesUntilStopped(int fd, const void* data, size_t size) {
  return give_back_log->frames_stopped.load() ? ssize_t(size) : write(fd, data, size);
}

void playOnATerminalThatReads() {
  if (reading_case->beside_a_job) {
    char name[PATH_MAX];
    if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) _exit(126);
    blocking_job_fd = open(name, O_WRONLY | O_NOCTTY);
    if (blocking_job_fd < 0) _exit(126);
  }
  restore_clock_call = restoreClockHeldShortOfADrop;
  restore_step_hook = holdTheClockAsTheModeIsGivenBack;
  if (reading_case->pauses) frame_write_call = writeFramesUntilStopped;
  restore_write_call = noteRestoreWrite;
  first_restore_write_short = reading_case->short_first_write;
  playWithOverlay(reading_case->beside_a_job ? startAJobWhoseWritesBlockAtTheSecondFrame : nullptr);
}

// On a terminal that reads, the restore gets in whole: past a job whose writes block, between two
// of them; after a short write of it; and, where the terminal only pauses, without dropping what
// the terminal was given. The restore's clock is held short of its patience, so that no drop is
// due and no deadline passes whatever the load: a try made at once is what lets the text in.
TEST(LivePlayer, RestoreGetsInWholeOnATerminalThatReads) {
  const ReadingCase cases[] = {{"q beside a job whose writes block", "q", 0, 0, true},
                               {"SIGINT beside a job whose writes block", nullptr, SIGINT, SIGINT, true},
                               {"SIGUSR1 beside a job whose writes block", nullptr, SIGUSR1, SIGUSR1, true},
                               {"SIGUSR1 as the terminal pauses", nullptr, SIGUSR1, SIGUSR1, false, true},
                               {"q, the first write short", "q", 0, 0, false, false, true}};
  for (const ReadingCase& c : cases) {
    reading_case = &c;
    // Beside a job, the first tries are enough to show none of them waits: the rest go as fast as
    // they would without a log.
    freshGiveBackLog(c.beside_a_job ? 256 : give_back_log_room);
    PtyRun run(200, 50, false, default_patience_ms, {.no_echo = true, .play = playOnATerminalThatReads});
    ASSERT_TRUE(run.startPlay(true)) << c.name;
    if (c.beside_a_job) {
      ASSERT_TRUE(run.waitFor(std::string(1, job_byte))) << c.name << ": the job did not start";
    }
    const size_t playing = run.output().size();
    size_t filled = 0;
    if (c.pauses) {
      // Another job fills the terminal: its reading side, and the way there, where a drop would
      // take what it holds. Nothing the program writes gets in until the terminal reads.
      give_back_log->frames_stopped.store(true);
      run.readWhatHasCome();
      filled = run.fillOutput();
      ASSERT_TRUE(run.readingSideFull()) << c.name;
      ASSERT_GT(filled, size_t(readingSideRoom())) << c.name << ": none of it on its way";
    }
    if (c.key) run.send(c.key);
    if (c.sig) run.signal(c.sig);
    if (c.pauses) {
      // The program spins, trying the restore, until the test reads. Here that is once the clock it
      // reads has run past any early drop, or once it has ended, which only a drop allows.
      EXPECT_TRUE(run.within([&] { return give_back_log->clock_read_at_stop.load() || run.ended(); }))
          << c.name << describeGiveBackLog();
    }
    EXPECT_EQ(run.finish(), c.ends_by ? -1 : 0) << c.name;
    EXPECT_EQ(run.endingSignal(), c.ends_by) << c.name;
    const std::string& out = run.output();
    const size_t restored = givenBackAfter(out, playing, c.name);
    if (restored != std::string::npos) {
      EXPECT_EQ(out.find_first_not_of(job_byte, restored), std::string::npos) << c.name;
      // What the terminal was given before the way out arrives whole, ahead of the restore.
      const auto before_restore = out.begin() + ptrdiff_t(out.rfind("\x1b[?1049l", restored));
      EXPECT_EQ(size_t(std::count(out.begin() + ptrdiff_t(playing), before_restore, 'x')), filled)
          << c.name << ": another job's output lost";
    }
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
    expectEachRestoreWriteWholeAndAtOnce(restoreText(run.keyboardFlagsPushed()), c.name);
    EXPECT_EQ(timesNoted(0, RestoreStep::flushed), 0) << c.name << ": dropped what a terminal that reads was given"
                                                      << describeGiveBackLog();
  }
}

// A signal that comes in on the thread giving the terminal back, once its mode is back and before
// the text: it is held until the give-back is done, then ends the process, never before the restore
// is out.
struct NestedCase {
  const char* name;
  bool second_quit;  // on a second SIGINT's give-back, else on q's
  int sig;
};
const NestedCase* nested_case = nullptr;  // set before the child is forked

void raiseAsTheModeIsGivenBack(RestoreStep step) {
  static bool raised = false;
  noteStep(step);
  if (step == RestoreStep::mode_given_back && !raised) {
    raised = true;
    raise(nested_case->sig);
  }
}

void twoQuitsAtTheThirdFrame(Surface&, float) {
  static int frames = 0;
  if (++frames != 3) return;
  raise(SIGINT);
  raise(SIGINT);
}

void playUntilASignalOnTopOfTheGiveBack() {
  restore_step_hook = raiseAsTheModeIsGivenBack;
  playWithOverlay(nested_case->second_quit ? twoQuitsAtTheThirdFrame : nullptr);
}

TEST(LivePlayer, SignalOnTheThreadGivingTheTerminalBackEndsPlayOnlyAfterIt) {
  const NestedCase cases[] = {{"SIGTERM in a second SIGINT's", true, SIGTERM},
                              {"SIGQUIT in a second SIGINT's", true, SIGQUIT},
                              {"SIGUSR1 in a second SIGINT's", true, SIGUSR1},
                              {"SIGALRM in a second SIGINT's", true, SIGALRM},
                              {"SIGUSR1 in q's", false, SIGUSR1}};
  for (const NestedCase& c : cases) {
    nested_case = &c;
    freshGiveBackLog();
    PtyRun run(200, 50, false, default_patience_ms, {.no_echo = true, .play = playUntilASignalOnTopOfTheGiveBack});
    size_t playing = 0;
    if (c.second_quit) {
      ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c")) << c.name;
      run.send("\x1b[?1u\x1b[?62c");
    } else {
      ASSERT_TRUE(run.startPlay(true)) << c.name;
      playing = run.output().size();
      run.send("q");
    }
    EXPECT_EQ(run.finish(), -1) << c.name;
    const int sig = run.endingSignal();
    EXPECT_TRUE(sig == c.sig || (c.second_quit && sig == SIGINT)) << c.name << ": ended by " << sig;
    EXPECT_EQ(timesNoted(0, RestoreStep::mode_given_back), 1) << c.name << ": not raised, or given back twice"
                                                      << describeGiveBackLog();
    const size_t restored = givenBackAfter(run.output(), playing, c.name);
    if (restored != std::string::npos) {
      EXPECT_EQ(run.output().substr(restored), "") << c.name;
    }
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
  }
}

// A thread of the test's own in the child that only takes signals, started at the first frame.
std::atomic<pid_t> idle_thread{0};

void* idleForever(void*) {
  idle_thread.store(pid_t(gettid()));
  for (;;) pause();
}

void startAnIdleThread() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, idleForever, nullptr) != 0) _exit(126);
  pthread_detach(thread);
  waitInChild([] { return idle_thread.load() != 0; });
}

void startAnIdleThreadAtTheFirstFrame(Surface&, float) {
  static bool started = false;
  if (!started) startAnIdleThread();
  started = true;
}

// At the third frame the idle thread takes SIGUSR1, whose handler gives the terminal back.
void idleThreadTakesSIGUSR1AtTheThirdFrame(Surface& s, float t) {
  static int frames = 0;
  startAnIdleThreadAtTheFirstFrame(s, t);
  if (++frames == 3) tgkill(getpid(), idle_thread.load(), SIGUSR1);
}

// The main thread is in the orderly give-back at q when SIGUSR1 comes in on the idle thread: the
// handler waits for the main thread's restore.
void signalTheIdleThreadAsTheMainThreadGivesBack(RestoreStep step) {
  static bool sent = false;
  noteStep(step);
  if (step == RestoreStep::mode_given_back && gettid() == getpid() && !sent) {
    sent = true;
    tgkill(getpid(), idle_thread.load(), SIGUSR1);
    waitInChild([] { return timesNoted(idle_thread.load(), RestoreStep::waiting_for_holder) > 0; });
  }
}

// The idle thread's handler is giving the terminal back when SIGINT asks the main thread to quit;
// it goes on once the main thread has waited for it main_waits times: 1 when the orderly give-back
// waits for it, 2 once closing the terminal has waited too, as it does when the handler is held
// past its deadline. Then another job fills the terminal first, when that is asked for.
int main_waits = 0;
bool fill_before_the_write = false;

void quitWhileTheIdleThreadGivesBack(RestoreStep step) {
  static bool sent = false;
  noteStep(step);
  if (step == RestoreStep::mode_given_back && gettid() == idle_thread.load() && !sent) {
    sent = true;
    tgkill(getpid(), getpid(), SIGINT);
    waitInChild([] { return timesNoted(getpid(), RestoreStep::waiting_for_holder) >= main_waits; });
    if (fill_before_the_write) fillTerminal(other_job_fd);
  }
}

// SIGINT's action before play: the process ends once the idle thread's write has returned.
void endOnceTheIdleThreadHasWritten(int sig, siginfo_t*, void*) {
  waitInChild([] { return timesNoted(idle_thread.load(), RestoreStep::wrote) > 0; });
  signal(sig, SIG_DFL);
  raise(sig);
}

struct TwoThreadsCase {
  const char* name;
  const char* key;  // typed once play is under way, or null
  void (*overlay)(Surface&, float);
  void (*hook)(RestoreStep);
  int main_waits;
  bool held_past_its_deadline;  // the terminal is full for the handler's write, long after its deadline
};
const TwoThreadsCase* two_threads_case = nullptr;  // set before the child is forked

void playWithAGiveBackOnTwoThreads() {
  const TwoThreadsCase& c = *two_threads_case;
  main_waits = c.main_waits;
  fill_before_the_write = c.held_past_its_deadline;
  if (c.held_past_its_deadline) {
    openAnotherJobOnTheTerminal();
    actBeforePlay(SIGINT, endOnceTheIdleThreadHasWritten);
  }
  restore_step_hook = c.hook;
  restore_write_call = noteRestoreWrite;
  playWithOverlay(c.overlay);
}

// The orderly give-back and a handler on another thread give the terminal back once, whole, by
// whichever came first; the other waits for it, and play's descriptors stay open as long as the
// handler may use them.
TEST(LivePlayer, OrderlyGiveBackAndAHandlerOnAnotherThreadGiveTheTerminalBackOnce) {
  const TwoThreadsCase cases[] = {
      {"q, then a handler", "q", startAnIdleThreadAtTheFirstFrame, signalTheIdleThreadAsTheMainThreadGivesBack, 0, false},
      {"a handler, then SIGINT", nullptr, idleThreadTakesSIGUSR1AtTheThirdFrame, quitWhileTheIdleThreadGivesBack, 1,
       false},
      {"a handler held past its deadline, then SIGINT", nullptr, idleThreadTakesSIGUSR1AtTheThirdFrame,
       quitWhileTheIdleThreadGivesBack, 2, true}};
  for (const TwoThreadsCase& c : cases) {
    two_threads_case = &c;
    freshGiveBackLog();
    PtyRun run(200, 50, false, default_patience_ms, {.no_echo = true, .play = playWithAGiveBackOnTwoThreads});
    ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c")) << c.name;
    run.send("\x1b[?1u\x1b[?62c");
    size_t playing = 0;
    if (c.key) {
      ASSERT_TRUE(run.waitFor("\x1b[49;1H")) << c.name;
      playing = run.output().size();
      run.send(c.key);
    }
    if (c.held_past_its_deadline) {
      // The terminal full of the other job's output, read only once play has ended.
      EXPECT_TRUE(run.endsWithin(quit_bound_ms)) << c.name << ": a write held up the end";
    }
    const int status = run.finish();
    const int sig = run.endingSignal();
    // The handler's signal, or the orderly path's end, whichever gets there first.
    EXPECT_TRUE(sig == SIGUSR1 || (c.key ? status == 0 : sig == SIGINT))
        << c.name << ": " << run.howItStands() << describeGiveBackLog();
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
    EXPECT_EQ(threadsThatGaveBack().size(), 1u) << c.name << ": given back by more than one thread"
                                                << describeGiveBackLog();
    if (c.held_past_its_deadline) {
      EXPECT_EQ(timesNoted(idle_thread.load(), RestoreStep::wrote), 1) << c.name;
      continue;
    }
    const size_t restored = givenBackAfter(run.output(), playing, c.name);
    if (restored != std::string::npos) {
      EXPECT_EQ(run.output().substr(restored), "") << c.name;
    }
  }
}

// SIGUSR2's action before play: notes when it was handed on, then ends the process.
void noteTheHandOverThenEnd(int sig, siginfo_t*, void*) {
  if (GiveBackEvent* e = noteEvent(Noted::previous_action)) e->complete.store(true);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The idle thread's handler is held as it gives the terminal back; a handler on the main thread
// waits for it.
void holdTheIdleThreadsGiveBack(RestoreStep step) {
  noteStep(step);
  if (step != RestoreStep::mode_given_back || gettid() != idle_thread.load()) return;
  tgkill(getpid(), getpid(), SIGUSR2);
  waitInChild([] { return false; });
}

void playWithAGiveBackHeld() {
  actBeforePlay(SIGUSR2, noteTheHandOverThenEnd);
  restore_step_hook = holdTheIdleThreadsGiveBack;
  playWithOverlay(idleThreadTakesSIGUSR1AtTheThirdFrame);
}

// A handler waits for another one's give-back until that one's deadline, a quarter of a second
// after it began, and a few milliseconds more; then its own signal ends the process.
TEST(LivePlayer, AHandlerWaitsForAnotherOnlyUntilThatOnesDeadline) {
  freshGiveBackLog();
  PtyRun run(200, 50, false, default_patience_ms, {.no_echo = true, .play = playWithAGiveBackHeld});
  ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c"));
  run.send("\x1b[?1u\x1b[?62c");
  EXPECT_EQ(run.finish(), -1);
  EXPECT_EQ(run.endingSignal(), SIGUSR2);
  int64_t held_at = 0, handed_on_at = 0;
  for (const GiveBackEvent* e : notedEvents()) {
    if (e->what == Noted::step && e->step == RestoreStep::mode_given_back) held_at = e->at_ns;
    if (e->what == Noted::previous_action) handed_on_at = e->at_ns;
  }
  ASSERT_NE(held_at, 0) << "no give-back was held";
  ASSERT_NE(handed_on_at, 0) << "the main thread's signal was not handed on";
  // Wide margins for a loaded machine: what matters is no wait of half a second, and a wait.
  const int64_t waited_ms = (handed_on_at - held_at) / 1000000;
  EXPECT_GE(waited_ms, 200) << describeGiveBackLog();
  EXPECT_LE(waited_ms, 350) << describeGiveBackLog();
}

// A set-up that waits on a terminal that reads nothing is no reason to hold a quit up.
TEST(LivePlayer, QuitEndsASetUpThatWaitsOnTheTerminal) {
  // As soon as README says a quit during a stall ends play.
  constexpr int set_up_quit_bound_ms = 1000;
  {
    PtyRun run(200, 50, false, default_patience_ms, {.output_full = true});
    for (int i = 0; i < 1000 && sameMode(run.modeNow(), run.modeBefore()); ++i) usleep(2000);
    ASSERT_FALSE(sameMode(run.modeNow(), run.modeBefore())) << "no raw mode";  // handlers are in
    run.signal(SIGTERM);
    EXPECT_TRUE(run.endsWithin(set_up_quit_bound_ms)) << "first set-up held the quit";
    EXPECT_EQ(run.finish(), -1);
    EXPECT_EQ(run.endingSignal(), SIGTERM);
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
  }
  {
    // Stopped during a stall; while it is stopped another job fills the terminal again.
    PtyRun run(200, 50, true);
    ASSERT_TRUE(run.startPlay(true));
    ASSERT_TRUE(run.stallOutput());
    run.signalJob(SIGTSTP);
    for (int i = 0; i < 1000 && run.jobState() != 'T'; ++i) usleep(2000);
    ASSERT_EQ(run.jobState(), 'T');
    run.fillOutput();
    run.signalJob(SIGCONT);
    for (int i = 0; i < 1000 && sameMode(run.modeNow(), run.modeBefore()); ++i) usleep(2000);
    ASSERT_FALSE(sameMode(run.modeNow(), run.modeBefore())) << "no set-up after the continue";
    run.signalJob(SIGTERM);
    EXPECT_TRUE(run.endsWithin(set_up_quit_bound_ms)) << "set-up after the continue held the quit";
    EXPECT_EQ(run.finish(), -1);
    EXPECT_EQ(run.endingSignal(), SIGTERM);
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
    EXPECT_FALSE(run.outputNonBlocking());
  }
}

// A quit during the set-up is a quit, however it cuts the set-up short: where its signal was
// ignored when play started (nohup, a launcher), play ends with status 0 and no error, and by that
// signal otherwise. It comes as the keyboard probe waits for an answer, which never comes, or as
// the first set-up write waits on a terminal that reads nothing.
TEST(LivePlayer, QuitDuringTheSetUpIsAQuitNotAnError) {
  struct Case {
    const char* name;
    int sig;
    bool ignored_at_start;
    bool output_full;
  };
  const Case cases[] = {{"SIGHUP at the probe, ignored at start", SIGHUP, true, false},
                        {"SIGINT at the probe, ignored at start", SIGINT, true, false},
                        {"SIGTERM at the probe, ignored at start", SIGTERM, true, false},
                        {"SIGHUP at the probe", SIGHUP, false, false},
                        {"SIGINT at the probe", SIGINT, false, false},
                        {"SIGTERM at the probe", SIGTERM, false, false},
                        {"SIGTERM at a set-up write, ignored at start", SIGTERM, true, true}};
  for (const Case& c : cases) {
    PtyRun run(200, 50, false, default_patience_ms,
               {.output_full = c.output_full, .ignored_signal = c.ignored_at_start ? c.sig : 0});
    if (c.output_full) {
      ASSERT_TRUE(run.within([&] { return !sameMode(run.modeNow(), run.modeBefore()); }))
          << c.name << ": no raw mode";  // the handlers are in
    } else {
      ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c")) << c.name << ": no probe";
    }
    run.signal(c.sig);
    EXPECT_TRUE(run.endsWithin(quit_bound_ms)) << c.name << ": still running";
    EXPECT_EQ(run.finish(), c.ignored_at_start ? 0 : -1) << c.name << ": " << run.howItStands();
    EXPECT_EQ(run.endingSignal(), c.ignored_at_start ? 0 : c.sig) << c.name;
    EXPECT_EQ(run.output().find("error"), std::string::npos) << c.name << ": " << run.howItStands();
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
    EXPECT_FALSE(run.outputNonBlocking()) << c.name;
  }
}

// A quit as play takes the terminal again after a continue: held until the terminal is play's, it
// leaves every write of the set-up unmade, and the restore undoes none of them. A restore that left
// an alternate screen never entered would put the cursor back at a stale place.
void quitAsPlayTakesTheTerminalAgain(RestoreStep step) {
  static int takings = 0;
  if (step == RestoreStep::taking && ++takings == 2) raise(SIGTERM);
}

TEST(LivePlayer, QuitAtAContinueUndoesNoneOfTheSetUpItLeftUnmade) {
  PtyRun run(200, 50, true, default_patience_ms, {.play = [] {
                                                    restore_step_hook = quitAsPlayTakesTheTerminalAgain;
                                                    playWithOverlay(nullptr);
                                                  }});
  ASSERT_TRUE(run.startPlay(true));
  const size_t before_stop = run.output().size();
  run.signalJob(SIGTSTP);
  const std::string restore_end = "\x1b[?1000l\x1b[0m\r\n";
  ASSERT_TRUE(run.waitFor(restore_end, before_stop)) << "no restore on stop";
  const size_t stopped = run.output().find(restore_end, before_stop) + restore_end.size();
  ASSERT_TRUE(run.within([&] { return run.jobState() == 'T'; })) << "not stopped";
  run.signalJob(SIGCONT);
  EXPECT_EQ(run.finish(), -1) << run.howItStands();
  EXPECT_EQ(run.endingSignal(), SIGTERM);
  EXPECT_EQ(run.output().substr(stopped), "\x18\x1b[0m\x1b[?25h\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m\r\n");
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
}

// A shell's kill of a stopped job sends SIGTERM, then SIGCONT; the job is in the background by
// then, and the terminal was given back at the stop. Continued in the background first (a shell's
// bg), the job stops again as it would take the terminal back, and the kill still ends it.
TEST(LivePlayer, QuitWaitingAtAContinueEndsPlayWithoutTakingTheTerminalAgain) {
  for (const bool bg_first : {false, true}) {
    const char* name = bg_first ? "bg, then kill" : "kill";
    PtyRun run(200, 50, true, default_patience_ms, {.shell_takes_back = true});
    ASSERT_TRUE(run.startPlay(true)) << name;
    const size_t before_stop = run.output().size();
    run.signalJob(SIGTSTP);
    const std::string restore = "\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m";
    ASSERT_TRUE(run.waitFor(restore, before_stop)) << name << ": no restore on stop";
    const size_t given_back = run.output().find(restore, before_stop) + restore.size();
    for (int i = 0; i < 1000 && !(run.jobState() == 'T' && run.shellHasTheTerminal()); ++i) usleep(2000);
    ASSERT_EQ(run.jobState(), 'T') << name;
    ASSERT_TRUE(run.shellHasTheTerminal()) << name;
    if (bg_first) {
      const long switches = run.jobSwitches();
      run.signalJob(SIGCONT);
      for (int i = 0; i < 1000 && !(run.jobSwitches() > switches && run.jobState() == 'T'); ++i) usleep(2000);
      ASSERT_EQ(run.jobState(), 'T') << name << ": not stopped again in the background";
    }
    run.signalJob(SIGTERM);
    run.signalJob(SIGCONT);
    EXPECT_TRUE(run.endsWithin(quit_bound_ms)) << name << ": still there after kill";
    EXPECT_EQ(run.finish(), -1) << name;
    EXPECT_EQ(run.endingSignal(), SIGTERM) << name;
    // Only the line end of the restore.
    EXPECT_EQ(run.output().find_first_not_of("\r\n", given_back), std::string::npos)
        << name << ": written after the stop: " << run.output().substr(given_back);
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << name;
  }
}

// Whether a previous action of the test's has begun in the child.
bool previousActionBegan() {
  for (const GiveBackEvent* e : notedEvents())
    if (e->what == Noted::previous_action) return true;
  return false;
}

// SIGUSR1's action before play: the process ends once the terminal is raw, as play must not leave
// it, or half a second after.
void endOnceTheTerminalIsRaw(int sig, siginfo_t*, void*) {
  if (GiveBackEvent* e = noteEvent(Noted::previous_action)) e->complete.store(true);
  for (int ms = 0; ms < 500; ++ms) {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ICANON) == 0) break;
    poll(nullptr, 0, 1);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// The idle thread takes SIGUSR1 as a stop gives the terminal back, and its handler gives up waiting
// for that and goes on to end the process: the stop, and a continue, come before the end.
void signalTheIdleThreadAsTheStopGivesBack(RestoreStep step) {
  static bool sent = false;
  noteStep(step);
  if (step != RestoreStep::mode_given_back || gettid() != getpid() || sent) return;
  sent = true;
  tgkill(getpid(), idle_thread.load(), SIGUSR1);
  waitInChild(previousActionBegan);
}

// At play's nth taking of the terminal (the first is the set-up's, the second a continue's), raw
// but not yet play's: SIGUSR1 to the idle thread, which waits for the turn, or, where nothing holds
// it off, goes on.
void signalTheIdleThreadAtTaking(RestoreStep step, int nth) {
  static int takings = 0;
  noteStep(step);
  if (step != RestoreStep::taking || ++takings != nth) return;
  tgkill(getpid(), idle_thread.load(), SIGUSR1);
  waitInChild([] { return timesNoted(idle_thread.load(), RestoreStep::waiting_for_holder) > 0 || previousActionBegan(); });
}

void signalTheIdleThreadAsTheTerminalIsTakenAgain(RestoreStep step) { signalTheIdleThreadAtTaking(step, 2); }

// At the second taking, as above, but SIGUSR1 comes on the main thread, which is taking the terminal.
void signalTheMainThreadAsItTakesTheTerminalAgain(RestoreStep step) {
  static int takings = 0;
  noteStep(step);
  if (step == RestoreStep::taking && ++takings == 2) raise(SIGUSR1);
}

struct ContinueCase {
  const char* name;
  void (*hook)(RestoreStep);
  bool taken_again;  // the terminal is play's again before the signal's handler gives it back
};
const ContinueCase* continue_case = nullptr;  // set before the child is forked

void playUntilStoppedAndContinued() {
  actBeforePlay(SIGUSR1, endOnceTheTerminalIsRaw);
  restore_step_hook = continue_case->hook;
  playWithOverlay(startAnIdleThreadAtTheFirstFrame);
}

// An ending signal around a continue: play takes the terminal again only if no handler has gone
// on to end the process first, and a handler that comes while play takes it waits, then gives it
// back. Whichever comes first, the process ends with the terminal as the user had it.
TEST(LivePlayer, EndingSignalAroundAContinueLeavesTheTerminalAsTheUserHadIt) {
  const ContinueCase cases[] = {
      {"a handler that ends play while a stop gives the terminal back", signalTheIdleThreadAsTheStopGivesBack, false},
      {"a handler on another thread as play takes the terminal again", signalTheIdleThreadAsTheTerminalIsTakenAgain,
       true},
      {"a signal on the thread taking the terminal again", signalTheMainThreadAsItTakesTheTerminalAgain, true}};
  for (const ContinueCase& c : cases) {
    continue_case = &c;
    freshGiveBackLog();
    PtyRun run(200, 50, true, default_patience_ms, {.no_echo = true, .play = playUntilStoppedAndContinued});
    ASSERT_TRUE(run.startPlay(true)) << c.name;
    const size_t before_stop = run.output().size();
    run.signalJob(SIGTSTP);
    const std::string restore_end = "\x1b[?1000l\x1b[0m\r\n";
    ASSERT_TRUE(run.waitFor(restore_end, before_stop)) << c.name << ": no restore on stop";
    const size_t stopped = run.output().find(restore_end, before_stop) + restore_end.size();
    for (int i = 0; i < 1000 && run.jobState() != 'T'; ++i) usleep(2000);
    ASSERT_EQ(run.jobState(), 'T') << c.name;
    run.signalJob(SIGCONT);
    EXPECT_TRUE(run.endsWithin(quit_bound_ms)) << c.name << ": still running";
    EXPECT_EQ(run.finish(), -1) << c.name;
    EXPECT_EQ(run.endingSignal(), SIGUSR1) << c.name;
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name << ": left raw" << describeGiveBackLog();
    const std::string after = run.output().substr(stopped);
    if (!c.taken_again) {
      EXPECT_EQ(after.size(), 0u) << c.name << ": written after the stop: " << after.substr(0, 80);
      continue;
    }
    // Given back last, as far as it was taken: the handler may come before the set-up's writes.
    EXPECT_TRUE(after.size() >= restore_end.size() && after.substr(after.size() - restore_end.size()) == restore_end)
        << c.name << ": not given back last";
    const size_t entered = after.rfind("\x1b[?1049h");
    if (entered != std::string::npos) {
      EXPECT_NE(after.find("\x1b[?1049l", entered), std::string::npos) << c.name << ": alternate screen not left";
    }
  }
}

// The set-up takes the terminal for play with the idle thread already there; SIGUSR1 comes to that
// thread meanwhile, and its handler waits for the set-up's turn.
void signalTheIdleThreadAsPlayTakesTheTerminal(RestoreStep step) { signalTheIdleThreadAtTaking(step, 1); }

// SIGUSR1's action before play: ends the process a while later, as a slow one might.
void endAWhileLater(int sig, siginfo_t*, void*) {
  poll(nullptr, 0, 300);
  signal(sig, SIG_DFL);
  raise(sig);
}

void playWithAHandlerAsPlayTakesTheTerminal() {
  startAnIdleThread();
  actBeforePlay(SIGUSR1, endAWhileLater);
  restore_step_hook = signalTheIdleThreadAsPlayTakesTheTerminal;
  playWithOverlay(nullptr);
}

// A handler that gives the terminal back while play is still being set up: what the set-up writes
// after that (here the keyboard flags, pushed once the probe's answer comes) goes nowhere, and so
// do the frames.
TEST(LivePlayer, NothingOfPlayFollowsAHandlersRestoreDuringTheSetUp) {
  freshGiveBackLog();
  PtyRun run(200, 50, false, default_patience_ms, {.no_echo = true, .play = playWithAHandlerAsPlayTakesTheTerminal});
  const std::string restore_end = "\x1b[?1000l\x1b[0m\r\n";
  ASSERT_TRUE(run.waitFor(restore_end)) << "no restore";
  run.send("\x1b[?1u\x1b[?62c");  // the keyboard's flags can be pushed
  EXPECT_EQ(run.finish(), -1);
  EXPECT_EQ(run.endingSignal(), SIGUSR1);
  const size_t restored = run.output().find(restore_end) + restore_end.size();
  EXPECT_EQ(run.output().size(), restored) << "written after the restore: " << run.output().substr(restored, 80);
  EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore()));
}

// A resize while the terminal reads nothing: once it reads again, the margins the picture does
// not cover are cleared before the picture is drawn whole.
TEST(LivePlayer, ClearOfAResizeDuringAStallArrivesBeforeTheRedraw) {
  PtyRun run(200, 50);
  ASSERT_TRUE(run.startPlay());
  ASSERT_TRUE(run.stallOutput());
  const size_t stalled = run.output().size();
  run.resize(220, 56);
  ASSERT_TRUE(run.signalTaken(SIGWINCH));
  usleep(1000000);  // a terminal that reads nothing for longer than the player waits on it
  ASSERT_TRUE(run.waitFor("\x1b[2J", stalled)) << "no clear after the stall";
  const size_t cleared = run.output().find("\x1b[2J", stalled);
  run.expectEveryRowAfter(cleared);
  run.send("q");
  EXPECT_EQ(run.finish(), 0);
}

// Where the terminal cannot be opened anew (after su, for one), play writes to standard output
// itself, non-blocking while it plays, and puts its flags back on the way out.
TEST(LivePlayer, PlayWritesToStandardOutputWhereTheTerminalCannotBeOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user who may not open the terminal";
  const ProgramCopy copy;
  if (!copy.runnableBy(other_user_id))
    GTEST_SKIP() << "user " << other_user_id << " cannot run a copy of the program made in "
                 << std::filesystem::temp_directory_path() << ": " << (copy.path().empty() ? "not made" : copy.path());
  for (const int sig : {0, SIGUSR1}) {
    PtyRun run(200, 50, false, default_patience_ms, {.other_user = true, .program = copy.path().c_str()});
    ASSERT_TRUE(run.startPlay()) << sig;
    EXPECT_TRUE(run.outputNonBlocking()) << sig << ": not writing to standard output";
    if (sig)
      run.signal(sig);
    else
      run.send("q");
    EXPECT_EQ(run.finish(), sig ? -1 : 0) << sig;
    EXPECT_EQ(run.endingSignal(), sig);
    EXPECT_FALSE(run.outputNonBlocking()) << sig;
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << sig;
  }
}

// Another job on the terminal shares standard output's open file, which play writes through there,
// and makes it blocking again: here at the third frame write, once it has filled the terminal,
// which then reads nothing. The signal comes as that write is still under way, or once the next
// write waits inside write() for room. Some rows have the job make it blocking again later.
enum class BlockingAgain {
  never,
  as_play_waits,            // as play begins to wait for that write, and after the restore's first try
  before_each_frame_write,  // as the writer tries its frame again
};
struct BlockingOutputCase {
  const char* name;
  int sig;                      // SIGTSTP: the job stops, and a shell stands by to continue it
  bool during_the_third_write;  // sent by the child to its main thread, else by the test
  BlockingAgain again = BlockingAgain::never;
};
const BlockingOutputCase* blocking_output_case = nullptr;  // set before the child is forked

ssize_t anotherJobMakesOutputBlockingAtTheThirdFrameWrite(int fd, const void* data, size_t size) {
  const int writes = ++frame_writes;
  if (writes > 3) give_back_log->blocked_writer.store(pid_t(gettid()));  // the test waits for it to sleep
  if (writes > 3 && blocking_output_case->again == BlockingAgain::before_each_frame_write)
    fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) & ~O_NONBLOCK);
  const ssize_t written = write(fd, data, size);
  if (writes != 3) return written;
  const int saved_errno = errno;
  // Standard error is a descriptor of that same open file.
  const int flags = fcntl(STDERR_FILENO, F_GETFL);
  fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
  fillTerminal(STDERR_FILENO);
  fcntl(STDERR_FILENO, F_SETFL, flags & ~O_NONBLOCK);
  if ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0) _exit(125);  // play does not write to standard output
  if (blocking_output_case->during_the_third_write) {
    tgkill(getpid(), getpid(), blocking_output_case->sig);  // to the main thread
    // Until the signal path waits for this write: the frame bytes after it go nowhere.
    waitInChild([] { return signal_path_waits_for_writer != 0; });
  }
  errno = saved_errno;
  return written;
}

// Another job makes standard output blocking again, once as play's wait for a frame write begins
// and once after the restore's first try.
void makeOutputBlockingAgain(RestoreStep step) {
  noteTheWaitForTheWriter(step);
  static bool in_the_wait = false, after_a_try = false;
  bool& done = step == RestoreStep::waiting_for_writer ? in_the_wait : after_a_try;
  if (done || (step != RestoreStep::waiting_for_writer && step != RestoreStep::wrote)) return;
  done = true;
  fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) & ~O_NONBLOCK);
}

void playWhileAnotherJobMakesOutputBlocking() {
  frame_write_call = anotherJobMakesOutputBlockingAtTheThirdFrameWrite;
  restore_step_hook =
      blocking_output_case->again == BlockingAgain::as_play_waits ? makeOutputBlockingAgain : noteTheWaitForTheWriter;
  playWithOverlay(nullptr);
}

// Where another job has made standard output blocking and the terminal reads nothing, neither a
// frame write under way nor one waiting inside write(), nor a set-up write waiting there, holds play
// up: a quit ends it in order, a stop gives the terminal back, and a handler's restore gets in whole
// through a drop; the flags are put back as found.
TEST(LivePlayer, WayOutWhereAnotherJobMadeStandardOutputBlocking) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user who may not open the terminal";
  const BlockingOutputCase cases[] = {{"SIGUSR1 during a frame write", SIGUSR1, true},
                                      {"SIGUSR1 as a frame write waits inside write()", SIGUSR1, false},
                                      {"SIGTERM as a frame write waits inside write()", SIGTERM, false},
                                      {"SIGTERM as a frame write waits inside write(), made blocking again meanwhile",
                                       SIGTERM, false, BlockingAgain::as_play_waits},
                                      {"SIGTSTP as a frame write waits inside write(), made blocking before each try",
                                       SIGTSTP, false, BlockingAgain::before_each_frame_write}};
  for (const BlockingOutputCase& c : cases) {
    blocking_output_case = &c;
    freshGiveBackLog();
    const bool stop = c.sig == SIGTSTP;
    PtyRun run(200, 50, stop, default_patience_ms,
               {.no_echo = true, .other_user = true, .play = playWhileAnotherJobMakesOutputBlocking});
    ASSERT_TRUE(run.waitFor("\x1b[?u\x1b[c")) << c.name;
    run.send("\x1b[?1u\x1b[?62c");
    if (!c.during_the_third_write) {
      ASSERT_TRUE(run.within([&] {
        const pid_t writer = give_back_log->blocked_writer.load();
        return writer != 0 && run.threadState(writer) == 'S';
      })) << c.name << ": no frame write waits";
      if (stop)
        run.signalJob(c.sig);
      else
        run.signalMainThread(c.sig);
    }
    // Read nothing until it has ended, or stopped: the terminal stays full.
    if (stop) {
      for (int i = 0; i < quit_bound_ms / 10 && run.jobState() != 'T'; ++i) usleep(10000);
      EXPECT_EQ(run.jobState(), 'T') << c.name << ": held up by the terminal";
      if (run.jobState() != 'T') continue;
      run.readWhatHasCome();
    } else {
      EXPECT_TRUE(run.endsWithin(quit_bound_ms)) << c.name << ": held up by the terminal";
      EXPECT_EQ(run.finish(), -1) << c.name << ": " << run.howItStands();
      EXPECT_EQ(run.endingSignal(), c.sig) << c.name;
    }
    const size_t restored = givenBackAfter(run.output(), 0, c.name);
    if (restored != std::string::npos) {
      EXPECT_EQ(run.output().substr(restored), "") << c.name;
    }
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
    EXPECT_FALSE(run.outputNonBlocking()) << c.name;
  }

  // The set-up, the first or the one after a continue, waits for room on a terminal that reads
  // nothing, and another job makes standard output blocking once play has made it non-blocking:
  // the set-up's write then waits inside write() as the quit comes. Play makes it non-blocking
  // again before each set-up write, so the job does it until that happens.
  struct SetUpCase {
    const char* name;
    int sig;
    bool after_a_continue;
  };
  const SetUpCase set_up_cases[] = {{"SIGTERM as the first set-up waits inside write()", SIGTERM, false},
                                    {"SIGINT as the first set-up waits inside write()", SIGINT, false},
                                    {"SIGHUP as the set-up after a continue waits inside write()", SIGHUP, true}};
  for (const SetUpCase& c : set_up_cases) {
    PtyRun run(200, 50, c.after_a_continue, default_patience_ms,
               {.output_full = !c.after_a_continue,
                .no_echo = true,
                .other_user = true,
                .play = [] { playWithOverlay(nullptr); }});
    if (c.after_a_continue) {
      ASSERT_TRUE(run.startPlay(true)) << c.name;
      ASSERT_TRUE(run.stallOutput()) << c.name;
      run.signalJob(SIGTSTP);
      ASSERT_TRUE(run.within([&] { return run.jobState() == 'T'; })) << c.name << ": not stopped";
      run.fillOutput();
      run.signalJob(SIGCONT);
    }
    ASSERT_TRUE(run.within([&] { return run.outputNonBlocking(); })) << c.name << ": the terminal not taken";
    ASSERT_TRUE(run.within([&] {
      run.makeOutputBlocking();
      return run.mainThreadWaitsInWrite();
    })) << c.name << ": no set-up write waits";
    if (c.after_a_continue)
      run.signalJob(c.sig);
    else
      run.signal(c.sig);
    EXPECT_TRUE(run.endsWithin(quit_bound_ms)) << c.name << ": held up by the terminal";
    EXPECT_EQ(run.finish(), -1) << c.name << ": " << run.howItStands();
    EXPECT_EQ(run.endingSignal(), c.sig) << c.name;
    // The restore, whole and last, and undoing nothing of the set-up: the write that waits got
    // not a byte in, and the first set-up had not got as far as the alternate screen. After a
    // continue that write is the switch to it, with the keyboard flags still to come: the stop
    // gave both back.
    const std::string restore = "\x18\x1b[0m\x1b[?25h\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m\r\n";
    const size_t cancel = run.output().rfind('\x18');
    EXPECT_EQ(cancel == std::string::npos ? "" : run.output().substr(cancel), restore) << c.name;
    EXPECT_TRUE(sameMode(run.modeNow(), run.modeBefore())) << c.name;
    EXPECT_FALSE(run.outputNonBlocking()) << c.name;
  }
}

// Play whose clock (clockNow) stands still while the test holds it.
void playOnAClockTheTestHolds() {
  static std::atomic<int64_t> held_at{0};
  setClockNow([]() -> __int128 {
    if (!give_back_log->clock_held.load()) {
      held_at.store(0);
      return systemClockNow();
    }
    int64_t at = 0;
    held_at.compare_exchange_strong(at, int64_t(systemClockNow()));
    return held_at.load();
  });
  playWithOverlay(nullptr);
}

TEST(LivePlayer, ArrowKeySplitBySlowLinkDoesNotQuit) {
  freshGiveBackLog();
  PtyRun run(200, 50, false, default_patience_ms, {.play = playOnAClockTheTestHolds});
  ASSERT_TRUE(run.startPlay());
  // The rest of the sequence comes in a read of its own, once the player has read the Escape. The
  // player's clock stands still meanwhile: to it, the link is no slower than its wait for the rest
  // (100 ms), however loaded the machine.
  give_back_log->clock_held.store(true);
  run.send("\x1b");
  ASSERT_TRUE(run.inputTaken());
  run.send("[A");
  ASSERT_TRUE(run.inputTaken());
  give_back_log->clock_held.store(false);
  run.send("c");
  ASSERT_TRUE(run.waitFor(" zolk demo // ")) << "quit by the arrow key's Escape";
  run.send("\x1b");
  EXPECT_EQ(run.finish(), 0);  // a lone Escape still quits
}

}  // namespace
