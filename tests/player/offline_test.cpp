#include "player/offline.h"

#include "assets/cell_font_10x20.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <utmp.h>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_as.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working folder, since the export writes to ./export.
class Offline : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("offline_test_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    demo_.allocator = &alloc_;
    demo_.clock = &clock_;
  }
  void TearDown() override {
    destroyTransitionCanvases(demo_);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
  GeneralAllocator alloc_;
  Clock clock_;
  Demo demo_;
};

TEST_F(Offline, ShotSavesTheLastFrameSixTimesLarger) {
  testing::internal::CaptureStderr();
  Status st = runShot(alloc_, demo_, 1, "shot.png", 16 * 0.42857143f, 177, 98);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(err, "saved shot.png (1 frames)\n");
  EXPECT_FLOAT_EQ(clock_.current_time, 6.857143f);
  EXPECT_TRUE(clock_.fixed_mode);
  DecodedPng p = decodePngFile("shot.png", LCT_RGBA);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.w, 1062u);
  EXPECT_EQ(p.h, 588u);

  ASSERT_TRUE(runShot(alloc_, demo_, 0, "tiny.png", 0.0f, 1, 1).ok());
  p = decodePngFile("tiny.png", LCT_RGBA);
  EXPECT_EQ(p.w, 6u);
  EXPECT_EQ(p.h, 6u);
  EXPECT_EQ(p.pixels[0], 0) << "no frames rendered: the new canvas is black";
}

TEST_F(Offline, ExportCountsEveryRenderedFrame) {
  const uint64_t counted = frame_counter;
  testing::internal::CaptureStderr();
  Status st = runExport(alloc_, demo_, 0.0f, 3);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(st.ok()) << errorName(st.error());
  EXPECT_EQ(frame_counter, counted + 3);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("export")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame_000000.png", "frame_000001.png", "frame_000002.png"}));
}

TEST_F(Offline, ExportAnnouncesTheRestOfTheSong) {
  // From beat 699: the header says 26, frames 0..26 are written since frame 26 is the first at 700.
  testing::internal::CaptureStderr();
  Status st = runExport(alloc_, demo_, 699.0f, 0);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(st.ok());
  EXPECT_NE(err.find("  ~26 frames\n"), std::string::npos) << err;
  EXPECT_NE(err.find("export done: 27 frames"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists("export/frame_000026.png"));
  EXPECT_FALSE(fs::exists("export/frame_000027.png"));
}

TEST_F(Offline, ExportStopsAtAFrameThatCannotBeStored) {
  {
    // Frame 1 cannot be stored (a folder takes its name once the first frame is drawn, after the
    // folder was checked): the export stops there, frame 0 stays, nothing half-written.
    demo_.overlay_hook = [](Surface&, float) { fs::create_directories("export/frame_000001.png"); };
    testing::internal::CaptureStderr();
    Status st = runExport(alloc_, demo_, 0.0f, 3);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), Error::PngEncodeFailed);
    EXPECT_TRUE(fs::exists("export/frame_000000.png"));
    EXPECT_TRUE(fs::is_directory("export/frame_000001.png"));
    EXPECT_FALSE(fs::exists("export/frame_000002.png"));
    EXPECT_EQ(err.find("export done"), std::string::npos);
    EXPECT_NE(err.find("\ncannot write export/frame_000001.png: Is a directory\n"), std::string::npos)
        << err;
  }
}

// Frames that could not be rendered (no memory for the transition canvases) are not saved and
// not reported as saved: the mode ends with the error instead.
TEST_F(Offline, UnrenderedFramesAreNeverSaved) {
  struct NoMemory : Allocator {
    void* allocate(size_t) override { return nullptr; }
    void release(void*) override {}
  } no_memory;
  demo_.allocator = &no_memory;
  struct Case {
    const char* name;
    std::function<Status()> run;
    const char* file;
  } cases[] = {
      {"shot", [&] { return runShot(alloc_, demo_, 2, "shot.png", 0.0f, 8, 4); }, "shot.png"},
      {"export", [&] { return runExport(alloc_, demo_, 0.0f, 2); }, "export/frame_000000.png"},
  };
  for (const Case& k : cases) {
    testing::internal::CaptureStderr();
    Status st = k.run();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(st.ok()) << k.name;
    EXPECT_EQ(st.error(), Error::OutOfMemory) << k.name;
    EXPECT_FALSE(fs::exists(k.file)) << k.name;
    EXPECT_EQ(err.find("saved"), std::string::npos) << k.name;
    EXPECT_EQ(err.find("export done"), std::string::npos) << k.name;
  }
  demo_.allocator = &alloc_;
  EXPECT_EQ(alloc_.live(), 0u) << "the mode released what it made";
}

// A picture with nowhere to go is refused before a single frame is rendered for it: a socket
// cannot be opened, and a terminal would take the picture for control sequences.
TEST_F(Offline, NothingIsRenderedForAPictureWithNowhereToGo) {
  fs::create_directories("export/frame_000000.png");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  int terminal = -1, terminal_side = -1;
  ASSERT_EQ(openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr), 0);
  const std::string tty = ttyname(terminal_side);
  struct Case {
    const char* name;
    std::function<Status()> run;
    std::string why;
  } cases[] = {
      {"shot", [&] { return runShot(alloc_, demo_, 2000, "missing/x.png", 0.0f, 177, 98); },
       "cannot write missing/x.png: No such file or directory\n"},
      {"export", [&] { return runExport(alloc_, demo_, 0.0f, 100); },
       "cannot write export/frame_000000.png: Is a directory\n"},
      // Small enough for the terminal to take whole, should it be written to.
      {"socket", [&] { return runShot(alloc_, demo_, 2, "socket", 0.0f, 8, 4); },
       "cannot write socket: No such device or address\n"},
      {"terminal", [&] { return runShot(alloc_, demo_, 2, tty.c_str(), 0.0f, 8, 4); },
       "cannot write " + tty + ": it is a terminal\n"},
  };
  for (const Case& k : cases) {
    const uint64_t counted = frame_counter;
    testing::internal::CaptureStderr();
    Status st = k.run();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(st.ok()) << k.name;
    EXPECT_EQ(st.error(), Error::PngEncodeFailed) << k.name;
    EXPECT_EQ(frame_counter, counted) << k.name;
    EXPECT_EQ(err, k.why);
  }
  close(listener);
  close(terminal_side);
  close(terminal);
}

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  int signal = 0;   // the signal that ended it, if one did
  std::string err;
};

// Starts the built program in folder dir, standard error into a file there, the quit signals at
// their defaults whatever this process has them at; 0 when it cannot be started.
// out_fd, when given, is its standard output.
pid_t startDemo(const fs::path& dir, std::vector<std::string> args, int out_fd = -1) {
  const std::string err_path = (dir / "stderr.txt").string();
  args.insert(args.begin(), DEMO_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) pid = 0;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// How a program from startDemo ended (ws: its wait status), and what it wrote on standard error.
ProgramRun finishedDemo(const fs::path& dir, int ws) {
  ProgramRun run;
  run.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  run.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
  const fs::path err_path = dir / "stderr.txt";
  std::ifstream in(err_path);
  run.err.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(err_path);
  return run;
}

// The built program run in folder dir, standard error captured through a file.
ProgramRun runDemo(const fs::path& dir, std::vector<std::string> args, int out_fd = -1) {
  const pid_t pid = startDemo(dir, std::move(args), out_fd);
  int ws = 0;
  if (pid == 0 || waitpid(pid, &ws, 0) != pid) return ProgramRun{};
  return finishedDemo(dir, ws);
}

// Every run of decimal digits replaced by one '#'.
std::string digitsMasked(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (!digit || out.empty() || out.back() != '#') out += digit ? '#' : text[i];
  }
  return out;
}

// text equals pattern, where each '#' of the pattern stands for one or more decimal digits.
bool matchesWithNumbers(std::string_view text, std::string_view pattern) {
  size_t t = 0;
  for (char c : pattern) {
    if (c != '#') {
      if (t >= text.size() || text[t] != c) return false;
      ++t;
      continue;
    }
    const size_t from = t;
    while (t < text.size() && text[t] >= '0' && text[t] <= '9') ++t;
    if (t == from) return false;
  }
  return t == text.size();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> fileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> frameNames(size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06zu.png", i);
    names.push_back(name);
  }
  return names;
}

// From a start beat other than 0 the closing hint gives makevideo.sh that beat (in decimal,
// whatever form the command line used), so that the music lines up with the pictures.
TEST_F(Offline, ProgramExportsThreeFrames) {
  const struct {
    const char* start;
    const char* hint;
  } cases[] = {
      {"0", "  next: tools/makevideo.sh\n"},
      {"600", "  next: tools/makevideo.sh demo.mp4 600\n"},
      {"147.5", "  next: tools/makevideo.sh demo.mp4 147.5\n"},
      {"0x1.3p7", "  next: tools/makevideo.sh demo.mp4 152\n"},
      {"-2.25", "  next: tools/makevideo.sh demo.mp4 -2.25\n"},
  };
  for (const auto& k : cases) {
    const fs::path dir = dir_ / k.start;
    fs::create_directories(dir);
    ProgramRun run = runDemo(dir, {"--export", k.start, "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(matchesWithNumbers(run.err,
                                   std::string("export: 1770x980 px (177x49 cells @ 10x20) -> export/  ~3 frames\n"
                                               "export done: 3 frames -> export/ in #.#s (#.# fps)\n") +
                                       k.hint))
        << run.err;
    for (const char* name : {"frame_000000.png", "frame_000001.png", "frame_000002.png"}) {
      DecodedPng p = decodePngFile(dir / "export" / name, LCT_RGB);
      ASSERT_TRUE(p.ok) << k.start << " " << name;
      EXPECT_EQ(p.w, 1770u);
      EXPECT_EQ(p.h, 980u);
    }
    EXPECT_FALSE(fs::exists(dir / "export" / "frame_000003.png"));
  }
}

// makevideo.sh takes the arguments an export's hint names, whatever form the start beat had on
// the command line, and lines the music up: entered that far in, or delayed before beat 0. The
// script runs as shipped beside a stand-in soundtrack, with an ffmpeg that records its arguments.
TEST_F(Offline, MakeVideoTakesTheArgumentsTheExportNames) {
  fs::create_directories("root/tools");
  fs::create_directories("root/build/generated");
  fs::create_directories("bin");
  fs::copy_file(SOURCE_DIR "/tools/makevideo.sh", "root/tools/makevideo.sh");
  std::ofstream("root/build/generated/soundtrack.mp3") << "";
  std::ofstream("bin/ffmpeg") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > ffmpeg_args.txt\n";
  fs::permissions("bin/ffmpeg", fs::perms::owner_all);
  const struct {
    const char* start;
    const char* audio;  // in ffmpeg's arguments, one a line
  } cases[] = {
      {"600", "\n-ss\n257.142857\n-i\n"},
      {"0x1.3p7", "\n-ss\n65.142857\n-i\n"},
      {"-2.25", "\n-af\nadelay=964.286:all=1\n"},
  };
  for (const auto& k : cases) {
    const fs::path dir = dir_ / k.start;
    fs::create_directories(dir);
    const ProgramRun run = runDemo(dir, {"--export", k.start, "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string hint = "  next: tools/makevideo.sh";
    const size_t at = run.err.find(hint);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string args = run.err.substr(at + hint.size(), run.err.find('\n', at) - at - hint.size());
    const std::string command = "cd '" + dir.string() + "' && PATH='" + (dir_ / "bin").string() +
                                "':\"$PATH\" bash '" + (dir_ / "root/tools/makevideo.sh").string() + "'" +
                                args + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << k.start << ":" << args;
    EXPECT_NE(readFile(dir / "ffmpeg_args.txt").find(k.audio), std::string::npos)
        << k.start << ":" << args << "\n" << readFile(dir / "ffmpeg_args.txt");
  }
}

TEST_F(Offline, ProgramShotAndItsFailures) {
  ProgramRun run = runDemo(dir_, {"--shot", "1", "shot.png", "16"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "saved shot.png (1 frames)\n");
  DecodedPng p = decodePngFile(dir_ / "shot.png", LCT_RGBA);
  EXPECT_EQ(p.w, 1062u);
  EXPECT_EQ(p.h, 588u);

  run = runDemo(dir_, {"--shot", "1", "missing/shot.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cannot write missing/shot.png: No such file or directory\nerror: PngEncodeFailed\n");

  std::ofstream(dir_ / "export") << "a file where the folder goes";
  run = runDemo(dir_, {"--export", "0", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cannot create export: Not a directory\nerror: NotDir\n");
}

// Folders that refuse new files, root's too: a read-only tmpfs mounted over each as root, else
// the permission bits. make gives the reason a save into the folder fails with, or "" when this
// machine has no way to make one.
struct ReadOnlyFolders {
  std::vector<fs::path> mounted;
  ~ReadOnlyFolders() {
    for (const fs::path& at : mounted) umount2(at.c_str(), MNT_DETACH);
  }
  std::string make(const fs::path& dir) {
    fs::create_directories(dir);
    if (geteuid() != 0) {
      fs::permissions(dir, fs::perms(0555));
      return "Permission denied";
    }
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) return "";
    mounted.push_back(dir);
    return "Read-only file system";
  }
};

// A save that cannot happen names the file and the system's reason before the error's name.
TEST_F(Offline, ProgramSaveFailuresSayWhy) {
  std::ofstream(dir_ / "file") << "a file where a folder goes";
  fs::create_directories(dir_ / "folder");
  ReadOnlyFolders read_only;
  const std::string ro = read_only.make(dir_ / "ro"), ro_export = read_only.make(dir_ / "rox" / "export");
  const std::string long_name = std::string(NAME_MAX + 1, 'n');
  // A folder where an export's third frame goes, among an earlier export's frames: found before
  // any frame is made or removed.
  const std::vector<std::string> earlier = frameNames(30);
  fs::create_directories(dir_ / "taken" / "export" / earlier[2]);
  for (const std::string& name : earlier)
    if (name != earlier[2]) std::ofstream(dir_ / "taken" / "export" / name) << "earlier";
  // A link that says it leads to a folder: no file is made at its end.
  fs::create_symlink("new/", dir_ / "to_folder.png");
  // Another user's link to the user's notes, planted in a shared folder.
  std::string planted;
  if (geteuid() == 0) {
    std::ofstream(dir_ / "notes.txt") << "my notes";
    fs::create_directories(dir_ / "shared");
    fs::permissions(dir_ / "shared", fs::perms(01777));
    const fs::path link = dir_ / "shared" / "shot.png", notes = dir_ / "notes.txt";
    if (runAs(other_user, [&] { return symlink(notes.c_str(), link.c_str()); }) == 0) planted = "Permission denied";
  }
  struct Case {
    std::vector<std::string> args;
    const char* folder;  // where it runs, in the test's folder
    std::string reason;  // "" when this machine cannot make the case
    std::string why;
  } cases[] = {
      {{"--shot", "1", "missing/shot.png"}, "", "No such file or directory", "missing/shot.png"},
      {{"--font", "file/card.png"}, "", "Not a directory", "file/card.png"},
      {{"--shot", "1", long_name}, "", "File name too long", long_name},
      {{"--meta", "folder"}, "", "Is a directory", "folder"},
      {{"--shot", "1", "ro/shot.png"}, "", ro, "ro/shot.png"},
      {{"--export", "0", "1"}, "rox", ro_export, "export/frame_000000.png"},
      {{"--export", "0", "3"}, "taken", "Is a directory", "export/frame_000002.png"},
      {{"--shot", "1", "to_folder.png"}, "", "Is a directory", "to_folder.png"},
      {{"--shot", "1", "shared/shot.png"}, "", planted, "shared/shot.png"},
      {{"--shot", "1", "/dev/stdin"}, "", "Bad file descriptor", "/dev/stdin"},  // open for reading only
      {{"--shot", "1", "/dev/fd/9"}, "", "Bad file descriptor", "/dev/fd/9"},    // not open at the start
  };
  for (const Case& k : cases) {
    if (k.reason.empty()) continue;
    ProgramRun run = runDemo(dir_ / k.folder, k.args);
    EXPECT_EQ(run.status, 1) << k.why;
    EXPECT_EQ(run.err, "cannot write " + k.why + ": " + k.reason + "\nerror: PngEncodeFailed\n");
  }
  std::vector<std::string> left = {"file", "folder", "ro", "rox", "taken", "to_folder.png"};
  if (!planted.empty()) {
    left = {"file", "folder", "notes.txt", "ro", "rox", "shared", "taken", "to_folder.png"};
    EXPECT_EQ(readFile(dir_ / "notes.txt"), "my notes");
    EXPECT_EQ(fileNames(dir_ / "shared"), (std::vector<std::string>{"shot.png"}));
  }
  EXPECT_EQ(fileNames(dir_), left);
  EXPECT_TRUE(fs::is_empty(dir_ / "ro"));
  EXPECT_TRUE(fs::is_empty(dir_ / "rox" / "export"));
  EXPECT_EQ(fileNames(dir_ / "taken" / "export"), earlier);
}

// Where the file itself may be written, a refusal says what cannot be done: the user's own file
// in a group the user is not in keeps no group, and a folder the user cannot write takes no new
// file.
TEST_F(Offline, SaveRefusalsSayWhatCannotBeDone) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of a group the user is not in, in a folder of root's, needs root";
  fs::permissions(dir_, fs::perms(0755));
  const fs::path mine = dir_ / "mine", roots = dir_ / "roots";
  fs::create_directories(mine);
  fs::create_directories(roots);
  ASSERT_EQ(chown(mine.c_str(), second_user, second_user), 0);
  struct Case {
    fs::path path;
    gid_t group;
    std::string why;
  } cases[] = {
      {mine / "group.png", foreign_group, "cannot keep its group: Operation not permitted"},
      {roots / "mine.png", second_user, "cannot create a file in its folder: Permission denied"},
  };
  for (const Case& k : cases) {
    std::ofstream(k.path) << "old";
    ASSERT_EQ(chown(k.path.c_str(), second_user, k.group), 0);
    ASSERT_EQ(chmod(k.path.c_str(), 0664), 0);
    const fs::path said = mine / "said.txt";
    EXPECT_EQ(runAs(second_user, [&] {
                testing::internal::CaptureStderr();
                const Status st = runShot(alloc_, demo_, 1, k.path.c_str(), 0.0f, 20, 10);
                std::ofstream(said) << testing::internal::GetCapturedStderr();
                return !st.ok() && st.error() == Error::PngEncodeFailed ? 0 : 1;
              }),
              0)
        << k.path;
    EXPECT_EQ(readFile(said), "cannot write " + k.path.string() + ": " + k.why + "\n");
    EXPECT_EQ(readFile(k.path), "old");
  }
}

// What a shot to path showed on the terminal that was the program's standard streams and its
// controlling terminal (path nullptr: that terminal's own name), and how it ended.
struct TerminalRun {
  int status = -1;
  std::string path;
  std::string shown;
};

TerminalRun shotOnATerminal(const fs::path& dir, const char* path) {
  TerminalRun run;
  int terminal = -1, terminal_side = -1;
  if (openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) return run;
  run.path = path ? path : ttyname(terminal_side);
  std::vector<std::string> args = {DEMO_BINARY, "--shot", "1", run.path, "0", "20x10"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(terminal);
    if (login_tty(terminal_side) != 0 || chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(terminal_side);
  // Reads fail once the program has ended and nothing holds the terminal's other side; a minute
  // is far more than a one-frame shot takes.
  char buf[4096];
  pollfd p{terminal, POLLIN, 0};
  for (ssize_t n; poll(&p, 1, 60000) == 1 && (n = read(terminal, buf, sizeof buf)) > 0;)
    run.shown.append(buf, size_t(n));
  kill(pid, SIGKILL);  // one that is still running after all that time
  int ws = 0;
  if (waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) run.status = WEXITSTATUS(ws);
  close(terminal);
  return run;
}

// Nothing of a picture reaches a terminal, named or started with, and no frame is rendered for
// it: the picture's bytes would be taken for control sequences.
TEST_F(Offline, ProgramRefusesToWriteAPictureIntoATerminal) {
  for (const char* path : {"/dev/stdout", "/dev/fd/1", "/dev/tty", static_cast<const char*>(nullptr)}) {
    const TerminalRun run = shotOnATerminal(dir_, path);
    EXPECT_EQ(run.status, 1) << run.path;
    EXPECT_EQ(run.shown, "cannot write " + run.path + ": it is a terminal\r\nerror: PngEncodeFailed\r\n");
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

// A path that names a descriptor the program was started with is written through it: a pipe
// gets the picture, and a file opened for appending gets it appended.
TEST_F(Offline, ProgramWritesThroughTheDescriptorsItWasStartedWith) {
  ASSERT_EQ(runDemo(dir_, {"--shot", "1", "ref.png", "0", "20x10"}).status, 0);
  const std::string picture = readFile(dir_ / "ref.png");
  for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const ProgramRun run = runDemo(dir_, {"--shot", "1", path, "0", "20x10"}, fds[1]);
    close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(fds[0]);
    EXPECT_EQ(run.status, 0) << path << run.err;
    EXPECT_EQ(got, picture) << path;
  }
  std::ofstream(dir_ / "pictures.bin") << "earlier";
  const int fd = open((dir_ / "pictures.bin").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(runDemo(dir_, {"--shot", "1", "/dev/stdout", "0", "20x10"}, fd).status, 0);
  close(fd);
  EXPECT_EQ(readFile(dir_ / "pictures.bin"), "earlier" + picture);
  EXPECT_EQ(fileNames(dir_), (std::vector<std::string>{"pictures.bin", "ref.png"}));
}

TEST_F(Offline, ProgramShotIntoAFullDeviceFailsAndKeepsTheNode) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  if (mknod("full", S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no device nodes here";
  ProgramRun run = runDemo(dir_, {"--shot", "1", "full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cannot write full: No space left on device\nerror: PngEncodeFailed\n");
  struct stat st {};
  ASSERT_EQ(lstat("full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 7));
  EXPECT_EQ(fileNames(dir_), std::vector<std::string>{"full"}) << "no temporary file";
}

TEST_F(Offline, ProgramWritesTheThreeTestCards) {
  struct Case {
    const char* flag;
    unsigned w, h;
  } cases[] = {{"--font", 1600, 800}, {"--meta", 840, 408}, {"--fonts", 2640, 1320}};
  for (const Case& k : cases) {
    ProgramRun run = runDemo(dir_, {k.flag, "card.png"});
    EXPECT_EQ(run.status, 0) << k.flag;
    EXPECT_EQ(run.err, "saved card.png\n") << k.flag;
    DecodedPng p = decodePngFile(dir_ / "card.png", LCT_RGBA);
    ASSERT_TRUE(p.ok) << k.flag;
    EXPECT_EQ(p.w, k.w) << k.flag;
    EXPECT_EQ(p.h, k.h) << k.flag;
    int lit = 0;
    for (size_t i = 0; i < p.pixels.size(); i += 4) lit += p.pixels[i] > 128;
    EXPECT_GT(lit, int(p.w * p.h / 50)) << k.flag << " shows its text";
    fs::remove(dir_ / "card.png");
  }
  ProgramRun run = runDemo(dir_, {"--meta", "missing/card.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cannot write missing/card.png: No such file or directory\nerror: PngEncodeFailed\n");
}

// Frames from beat 147 run through the wipe into the raster bars' entry at beat 148.
const std::vector<std::string> scene_change_export = {"--export", "147", "40"};

// With one CPU the program encodes on one worker; with all of them frames are encoded out of
// order on many. The files and the messages must not tell the two apart.
TEST_F(Offline, ProgramExportIsTheSameOnOneCpuAndOnAll) {
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  // The program inherits the mask of the thread that starts it.
  fs::create_directories("single");
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  ProgramRun single = runDemo(dir_ / "single", scene_change_export);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  fs::create_directories("many");
  ProgramRun many = runDemo(dir_ / "many", scene_change_export);

  ASSERT_EQ(single.status, 0) << single.err;
  ASSERT_EQ(many.status, 0) << many.err;
  // The same messages, timings aside.
  EXPECT_EQ(digitsMasked(single.err), digitsMasked(many.err));
  const std::vector<std::string> names = fileNames("single/export");
  ASSERT_EQ(names.size(), 40u);
  EXPECT_EQ(names.back(), "frame_000039.png");
  EXPECT_EQ(fileNames("many/export"), names);
  for (const std::string& name : names)
    EXPECT_EQ(readFile(dir_ / "single/export" / name), readFile(dir_ / "many/export" / name)) << name;
}

// A disk that fills up part-way: the export ends with the error at the frame that did not fit,
// every frame before it whole, nothing after it and no temporary file left.
TEST_F(Offline, ProgramExportOntoAFullDiskStopsWithNoPartialFrame) {
  // The export folder is the small disk; standard error goes to a file beside it, not onto it.
  const fs::path small = dir_ / "small" / "export";
  fs::create_directories(small);
  // About twenty of the forty frames fit.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=480k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};

  ProgramRun run = runDemo(dir_ / "small", scene_change_export);
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> names = fileNames(small);
  ASSERT_GT(names.size(), 0u);
  ASSERT_LT(names.size(), 40u);
  // The frame named is the first one missing.
  char why[96];
  std::snprintf(why, sizeof why, "cannot write export/frame_%06zu.png: No space left on device\n", names.size());
  EXPECT_EQ(run.err, std::string("export: 1770x980 px (177x49 cells @ 10x20) -> export/  ~40 frames\n") + why +
                         "error: PngEncodeFailed\n");
  for (size_t i = 0; i < names.size(); ++i) {
    char want[32];
    std::snprintf(want, sizeof want, "frame_%06zu.png", i);
    EXPECT_EQ(names[i], want) << "frames from 0 on, no gap and no temporary file";
    DecodedPng p = decodePngFile(small / names[i], LCT_RGB);
    EXPECT_TRUE(p.ok && p.w == 1770 && p.h == 980) << names[i] << " is whole";
  }
}

bool isFrameName(const std::string& name) {
  return name.size() == 16 && name.starts_with("frame_") && name.ends_with(".png") &&
         std::all_of(name.begin() + 6, name.begin() + 12, [](char c) { return c >= '0' && c <= '9'; });
}

// How long an export may go without a step (ending, making a file, stopping) before it counts as
// hung: many times what one frame takes in the sanitizer build on a heavily loaded machine.
constexpr int export_patience_ms = 120000;

// A program from startDemo that is ended, killed and reaped, however the test leaves it: an
// assertion that stops the test early must not leave a long export running.
struct SpawnedDemo {
  pid_t pid = 0;
  int ended = -1;  // a pidfd, readable once the program ends
  int made = -1;   // an inotify watch on its export folder, if it has one: readable as files appear

  explicit SpawnedDemo(pid_t started) : pid(started) {
    if (pid > 0) ended = int(syscall(SYS_pidfd_open, pid, 0));
  }
  SpawnedDemo(SpawnedDemo&& from) noexcept
      : pid(std::exchange(from.pid, 0)), ended(std::exchange(from.ended, -1)), made(std::exchange(from.made, -1)) {}
  SpawnedDemo& operator=(SpawnedDemo&&) = delete;
  ~SpawnedDemo() {
    if (pid > 0) {
      kill(pid, SIGKILL);  // a stopped program is killed too
      waitpid(pid, nullptr, 0);
    }
    if (ended >= 0) close(ended);
    if (made >= 0) close(made);
  }

  // Reaps the program once it has ended; false if it goes export_patience_ms without ending or
  // making a file in its export folder.
  bool reap(int& ws) {
    for (;;) {
      pollfd fds[2] = {{ended, POLLIN, 0}, {made, POLLIN, 0}};
      if (ended < 0 || poll(fds, 2, export_patience_ms) <= 0) return false;
      if (fds[0].revents != 0) break;
      madeAFrame();
    }
    if (waitpid(pid, &ws, 0) != pid) return false;
    pid = 0;
    return true;
  }
  // Waits until the program has stored a whole frame; false if it ends first, or goes
  // export_patience_ms without making a file.
  bool awaitAFrame() {
    for (;;) {
      pollfd fds[2] = {{made, POLLIN, 0}, {ended, POLLIN, 0}};
      if (made < 0 || ended < 0 || poll(fds, 2, export_patience_ms) <= 0 || fds[1].revents != 0) return false;
      if (madeAFrame()) return true;
    }
  }
  // Waits up to export_patience_ms for the program to stop; false if it has not, or has ended instead.
  bool stopped() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(export_patience_ms);
    for (;;) {
      int ws = 0;
      const pid_t r = waitpid(pid, &ws, WUNTRACED | WNOHANG);
      if (r == pid && WIFSTOPPED(ws)) return true;
      if (r == pid) pid = 0;  // it ended and is reaped: nothing is left to kill
      if (r != 0 || std::chrono::steady_clock::now() > end) return false;
      usleep(1000);  // a stop is no event a descriptor reports
    }
  }

 private:
  // Reads what the watch has seen; true if a frame got its name.
  bool madeAFrame() {
    alignas(inotify_event) char events[4096];
    const ssize_t n = read(made, events, sizeof events);
    bool framed = false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      framed |= e->len != 0 && isFrameName(e->name);
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
    return framed;
  }
};

// An export of frames frames started in dir, whose export folder must be there, watched as it
// makes files there. Not running (pid 0) when it cannot be started or watched.
SpawnedDemo startExport(const fs::path& dir, const char* frames) {
  const int made = inotify_init1(IN_CLOEXEC);
  if (made < 0) return SpawnedDemo(0);
  if (inotify_add_watch(made, (dir / "export").c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    close(made);
    return SpawnedDemo(0);
  }
  SpawnedDemo child(startDemo(dir, {"--export", "0", frames}));
  child.made = made;
  return child;
}

// The same, once it has stored its first whole frame; not running (pid 0) when no frame came.
SpawnedDemo startExportAndAwaitAFrame(const fs::path& dir, const char* frames) {
  SpawnedDemo child = startExport(dir, frames);
  if (!child.awaitAFrame()) return SpawnedDemo(0);  // the one started is killed on the way out
  return child;
}

// Ctrl-C, or any other signal that ends the program, while a frame is being stored. Each
// temporary the program creates stops it; if the temporary is still there, the signal comes at
// that moment (else it goes on to the next). It must end by the signal, as it would have without
// a handler, leaving whole frames only; in the sanitizer build its report of a fault ends it.
TEST_F(Offline, ProgramInterruptedDuringAnExportLeavesNoTemporary) {
  for (int sig : {SIGINT, SIGUSR1, SIGALRM, SIGRTMIN + 2, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    const fs::path dir = dir_ / std::to_string(sig);
    const fs::path out = dir / "export";
    fs::create_directories(out);
    const int created = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(created, 0);
    const struct Closed {
      int fd;
      ~Closed() { close(fd); }
    } close_created{created};
    ASSERT_GE(inotify_add_watch(created, out.c_str(), IN_CREATE), 0);
    SpawnedDemo demo(startDemo(dir, {"--export", "0", "1000"}));
    ASSERT_NE(demo.pid, 0);
    ASSERT_GE(demo.ended, 0);
    bool caught = false;
    while (!caught) {
      pollfd fds[2] = {{created, POLLIN, 0}, {demo.ended, POLLIN, 0}};
      ASSERT_GT(poll(fds, 2, export_patience_ms), 0) << "no file made for " << export_patience_ms << " ms";
      ASSERT_EQ(fds[1].revents, 0) << "the export ended before it was interrupted";
      alignas(inotify_event) char events[4096];
      const ssize_t n = read(created, events, sizeof events);
      bool temporary = false;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        temporary |= e->len != 0 && !isFrameName(e->name);
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
      if (!temporary) continue;
      kill(demo.pid, SIGSTOP);
      ASSERT_TRUE(demo.stopped());
      for (const std::string& name : fileNames(out)) caught |= !isFrameName(name);
      if (!caught) kill(demo.pid, SIGCONT);
    }
    kill(demo.pid, sig);
    kill(demo.pid, SIGCONT);
    int ws = 0;
    ASSERT_TRUE(demo.reap(ws)) << "still running after the signal";
    const ProgramRun run = finishedDemo(dir, ws);
#if defined(__SANITIZE_ADDRESS__)
    if (sig == SIGSEGV) {
      EXPECT_NE(run.err.find("AddressSanitizer"), std::string::npos) << run.status << " " << run.err;
    } else
#endif
    EXPECT_EQ(run.signal, sig) << run.status << " " << run.err;
    for (const std::string& name : fileNames(out)) {
      EXPECT_TRUE(isFrameName(name)) << name << " is left behind";
      DecodedPng p = decodePngFile(out / name, LCT_RGB);
      EXPECT_TRUE(p.ok && p.w == 1770 && p.h == 980) << name << " is whole";
    }
  }
}

const std::string export_header = "export: 1770x980 px (177x49 cells @ 10x20) -> export/  ";

// A second export in the same folder starts from an empty one: the earlier frames, whatever each
// is now, and the temporaries of frames a cut-short store left are gone (and counted), so the video
// holds this export only. Names that only look like those are the user's: nothing else is touched.
TEST_F(Offline, ProgramExportRemovesAnEarlierExportsFramesOnly) {
  ASSERT_EQ(runDemo(dir_, {"--export", "0", "5"}).status, 0);
  // Indices past 999,999 are written in full.
  const std::vector<std::string> earlier = {".frame_000005.png.a1b2c3.part", ".frame_1000000.png.ZzZz09.part",
                                            "frame_1000000.png", "frame_4294967295.png"};
  const std::vector<std::string> users = {
      "notes.txt",         "frame_cover.png",   "frame_ final edit.png", "frame_1.png",
      "frame_00001.png",   "frame_0000001.png", "frame_01000000.png",    "frame_4294967296.png",
      "frame_+00001.png",  "frame_000001.PNG",  "frame_000001.png.png",  "frame_holiday.png",
      ".frame_keep.part",  ".frame_1.png.a1b2c3.part", ".frame_000001.png.a1b2c.part",
      ".frame_000001.png.a1b-c3.part", ".frame_000001.png.a1b2c3.part.txt", "frame_000001.png.a1b2c3.part",
  };
  for (const std::string& name : earlier) std::ofstream("export/" + name) << "earlier";
  for (const std::string& name : users) std::ofstream("export/" + name) << "mine";
  fs::create_symlink("../outside.png", "export/frame_000009.png");
  ASSERT_EQ(mkfifo("export/frame_000010.png", 0644), 0);
  std::ofstream("outside.png") << "not a frame";

  const ProgramRun run = runDemo(dir_, {"--export", "600", "3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(matchesWithNumbers(run.err, "removed 11 earlier frames from export/\n" + export_header +
                                              "~3 frames\nexport done: 3 frames -> export/ in #.#s (#.# fps)\n"
                                              "  next: tools/makevideo.sh demo.mp4 600\n"))
      << run.err;
  std::vector<std::string> want = frameNames(3);
  want.insert(want.end(), users.begin(), users.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(fileNames("export"), want);
  EXPECT_EQ(readFile("outside.png"), "not a frame");
}

// While one export writes into a folder a second one into it fails at once, and the first goes on
// unharmed; the second names the folder through a link, which changes nothing.
TEST_F(Offline, ProgramSecondExportIntoTheSameFolderIsRefused) {
  fs::create_directories("a/export");
  fs::create_directories("b");
  fs::create_symlink("../a/export", "b/export");
  SpawnedDemo first = startExportAndAwaitAFrame(dir_ / "a", "60");
  ASSERT_GT(first.pid, 0) << "no frame from the first export";
  // Stopped, it holds the folder for as long as the second one takes.
  ASSERT_EQ(kill(first.pid, SIGSTOP), 0);
  int ws = 0;
  ASSERT_EQ(waitpid(first.pid, &ws, WUNTRACED), first.pid);

  SpawnedDemo second(startDemo(dir_ / "b", {"--export", "0", "3"}));
  ASSERT_TRUE(second.reap(ws)) << "the second export did not end";
  const ProgramRun refused = finishedDemo(dir_ / "b", ws);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "cannot export: another export is writing to export/\nerror: FileBusy\n");

  ASSERT_EQ(kill(first.pid, SIGCONT), 0);
  ASSERT_TRUE(first.reap(ws)) << "the first export did not end";
  const ProgramRun run = finishedDemo(dir_ / "a", ws);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(matchesWithNumbers(run.err, export_header +
                                              "~60 frames\nexport done: 60 frames -> export/ in #.#s (#.# fps)\n"
                                              "  next: tools/makevideo.sh\n"))
      << run.err;
  EXPECT_EQ(fileNames("a/export"), frameNames(60));
  for (const std::string& name : fileNames("a/export")) {
    DecodedPng p = decodePngFile(dir_ / "a/export" / name, LCT_RGB);
    EXPECT_TRUE(p.ok && p.w == 1770 && p.h == 980) << name << " is whole";
  }
}

// The folder's lock goes with the program: an export killed part-way keeps no later one out, and
// what it left (frames, perhaps a temporary) is cleared away by the next.
TEST_F(Offline, ProgramExportAfterAKilledOneStartsClean) {
  fs::create_directories("export");
  SpawnedDemo killed = startExportAndAwaitAFrame(dir_, "1000");
  ASSERT_GT(killed.pid, 0) << "no frame from the export";
  ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
  int ws = 0;
  ASSERT_TRUE(killed.reap(ws));
  ASSERT_FALSE(fs::is_empty("export"));

  SpawnedDemo next = startExport(dir_, "3");
  ASSERT_TRUE(next.reap(ws)) << "the next export did not end";
  const ProgramRun run = finishedDemo(dir_, ws);
  EXPECT_EQ(run.status, 0);
  const size_t removed_line = run.err.find('\n') + 1;
  const std::string removed = run.err.substr(0, removed_line);
  EXPECT_TRUE(removed == "removed 1 earlier frame from export/\n" ||
              matchesWithNumbers(removed, "removed # earlier frames from export/\n"))
      << run.err;
  EXPECT_TRUE(matchesWithNumbers(run.err.substr(removed_line),
                                 export_header + "~3 frames\nexport done: 3 frames -> export/ in #.#s (#.# fps)\n"
                                                 "  next: tools/makevideo.sh\n"))
      << run.err;
  EXPECT_EQ(fileNames("export"), frameNames(3));
}

// An export stores every frame through the folder it checked and locked, whatever is done to the
// path meanwhile. Once it has stored a frame it is stopped, and the folder is moved away and another
// made in its place, or a pipe that nobody reads, a socket or a device is put under the name of a
// frame it has not begun to store. It ends as it would have, every frame whole in its own folder.
TEST_F(Offline, ProgramExportStoresEveryFrameInTheFolderItChecked) {
  const struct Case {
    const char* name;
    const char* checked;  // the export's folder after the planting
    bool needs_root;
    std::function<bool(const fs::path& export_dir, const std::string& frame)> plant;
  } cases[] = {
      {"moved", "moved", false,
       [](const fs::path& e, const std::string&) {
         return rename(e.c_str(), (e.parent_path() / "moved").c_str()) == 0 && mkdir(e.c_str(), 0777) == 0 &&
                chmod(e.c_str(), 0777) == 0;
       }},
      {"pipe", "export", false,
       [](const fs::path& e, const std::string& f) { return mkfifo((e / f).c_str(), 0666) == 0; }},
      {"socket", "export", false,
       [](const fs::path& e, const std::string& f) {
         sockaddr_un at{};
         at.sun_family = AF_UNIX;
         std::strncpy(at.sun_path, (e / f).c_str(), sizeof at.sun_path - 1);
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
         close(fd);
         return bound;
       }},
      {"device", "export", true,
       [](const fs::path& e, const std::string& f) {
         return mknod((e / f).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       }},
  };
  constexpr uint32_t frames = 30;
  const std::vector<std::string> names = frameNames(frames);
  size_t ran = 0;
  for (const Case& k : cases) {
    if (k.needs_root && geteuid() != 0) continue;
    SCOPED_TRACE(k.name);
    const fs::path dir = dir_ / k.name;
    fs::create_directories(dir / "export");
    SpawnedDemo demo = startExportAndAwaitAFrame(dir, std::to_string(frames).c_str());
    ASSERT_GT(demo.pid, 0) << "no frame from the export";
    ASSERT_EQ(kill(demo.pid, SIGSTOP), 0);
    ASSERT_TRUE(demo.stopped());
    // The first frame not yet stored may be on its way; the one after it is not begun.
    size_t next = 0;
    while (next < frames && fs::exists(dir / "export" / names[next])) ++next;
    ASSERT_LT(next + 1, frames) << "the export got too far before it stopped";
    // Relative to the test's folder: a socket's path must be short.
    ASSERT_TRUE(k.plant(fs::path(k.name) / "export", names[next + 1])) << std::strerror(errno);
    ASSERT_EQ(kill(demo.pid, SIGCONT), 0);
    int ws = 0;
    ASSERT_TRUE(demo.reap(ws)) << "the export did not end";
    const ProgramRun run = finishedDemo(dir, ws);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(matchesWithNumbers(run.err, export_header +
                                                "~30 frames\nexport done: 30 frames -> export/ in #.#s (#.# fps)\n"
                                                "  next: tools/makevideo.sh\n"))
        << run.err;
    EXPECT_EQ(fileNames(dir / k.checked), names);
    for (const std::string& name : fileNames(dir / k.checked)) {
      DecodedPng p = decodePngFile(dir / k.checked / name, LCT_RGB);
      EXPECT_TRUE(p.ok && p.w == 1770 && p.h == 980) << name << " is whole";
    }
    if (std::string(k.checked) != "export") {
      EXPECT_TRUE(fs::is_empty(dir / "export")) << "nothing in the new folder";
    }
    ++ran;
  }
  if (ran != std::size(cases))
    GTEST_SKIP() << "making a device node needs root: " << ran << " of " << std::size(cases) << " cases ran";
}

// The user's own link to the export folder may end in a slash, as tab completion writes it: it
// leads to that folder, made if it is not there yet. What cannot be followed is named.
TEST_F(Offline, ProgramExportFollowsTheUsersLinkWithATrailingSlash) {
  const struct {
    const char* target;
    const char* frames_in;  // beside the run folder; nullptr when the export is refused
    const char* err;
  } cases[] = {
      {"../frames/", "frames", ""},
      {"../frames//", "frames", ""},
      {"../frames", "frames", ""},
      {"../made/", "made", ""},
      {"../file/", nullptr, "cannot create export: Not a directory\nerror: NotDir\n"},
      {"export", nullptr, "cannot create export: Too many levels of symbolic links\nerror: SymLinkLoop\n"},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.target);
    const fs::path dir = dir_ / std::to_string(n++);
    fs::create_directories(dir / "run");
    fs::create_directories(dir / "frames");
    std::ofstream(dir / "file") << "a file";
    fs::create_symlink(k.target, dir / "run" / "export");
    const ProgramRun run = runDemo(dir / "run", {"--export", "0", "1"});
    if (k.frames_in) {
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(matchesWithNumbers(run.err, export_header +
                                                  "~1 frames\nexport done: 1 frames -> export/ in #.#s (#.# fps)\n"
                                                  "  next: tools/makevideo.sh\n"))
          << run.err;
      EXPECT_EQ(fileNames(dir / k.frames_in), frameNames(1));
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, k.err);
      EXPECT_TRUE(fs::is_empty(dir / "frames"));
    }
    EXPECT_EQ(readFile(dir / "file"), "a file");
  }
}

// Runs make in folder dir in a forked child, as another user when other (the test must be root
// for that), else as this user; whether make and the switch went through.
bool plantIn(const fs::path& dir, bool other, bool (*make)()) {
  const std::string at = dir.string();
  return runAs(other ? other_user : geteuid(), [&] { return chdir(at.c_str()) == 0 && make() ? 0 : 1; }) == 0;
}

// An export folder that others could fill is refused before anything in it is touched, and no
// frame is ever stored through a link found in the folder. Each case runs in a shared folder
// (sticky, anyone may write) holding this user's notes.txt, which must keep its contents.
TEST_F(Offline, ProgramExportRefusesAFolderOthersCouldFill) {
  struct Case {
    const char* name;
    bool (*mine)();    // what this user puts in the shared folder, or nullptr
    bool (*theirs)();  // what another user puts there after it, or nullptr (needs root)
    int status;
    std::string err;                  // '#' for any number
    std::vector<std::string> export_names;  // what export/ holds after, through a link too
  } cases[] = {
      {"another_users_folder", nullptr,
       [] {
         return mkdir("export", 0777) == 0 && chmod("export", 0777) == 0 &&
                symlink("../notes.txt", "export/frame_000001.png") == 0;
       },
       1, "cannot create export: it belongs to another user\nerror: AccessDenied\n", {"frame_000001.png"}},
      {"anyone_may_write",
       [] {
         return mkdir("export", 0777) == 0 && chmod("export", 0777) == 0 &&
                symlink("../notes.txt", "export/frame_000001.png") == 0;
       },
       nullptr, 1, "cannot create export: others may write to it\nerror: AccessDenied\n", {"frame_000001.png"}},
      {"another_users_link", [] { return mkdir("mine", 0755) == 0; },
       [] { return symlink("mine", "export") == 0; }, 1,
       "cannot create export: Permission denied\nerror: AccessDenied\n", {}},
      {"planted_frame_link", [] { return mkdir("export", 0755) == 0 && chmod("export", 01777) == 0; },
       [] { return symlink("../notes.txt", "export/frame_000001.png") == 0; }, 0,
       "removed 1 earlier frame from export/\n" + export_header +
           "~3 frames\nexport done: 3 frames -> export/ in #.#s (#.# fps)\n  next: tools/makevideo.sh\n",
       frameNames(3)},
  };
  size_t ran = 0;
  for (const Case& k : cases) {
    if (k.theirs && geteuid() != 0) continue;
    SCOPED_TRACE(k.name);
    const fs::path shared = dir_ / k.name;
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    std::ofstream(shared / "notes.txt") << "my notes\n";
    ASSERT_TRUE(!k.mine || plantIn(shared, false, k.mine));
    ASSERT_TRUE(!k.theirs || plantIn(shared, true, k.theirs));
    const ProgramRun run = runDemo(shared, {"--export", "0", "3"});
    EXPECT_EQ(run.status, k.status);
    EXPECT_TRUE(matchesWithNumbers(run.err, k.err)) << run.err;
    EXPECT_EQ(fileNames(shared / "export"), k.export_names);
    EXPECT_TRUE(k.status != 0 || !fs::is_symlink(shared / "export/frame_000001.png")) << "a frame of its own";
    EXPECT_EQ(readFile(shared / "notes.txt"), "my notes\n");
    ++ran;
  }
  if (ran != std::size(cases))
    GTEST_SKIP() << "planting as another user needs root: " << ran << " of " << std::size(cases) << " cases ran";
}

// A Surface of three cells side by side: a glyph, a braille pattern and plain half blocks.
TEST(RasterizeCells, GlyphBrailleAndHalfBlockCells) {
  GeneralAllocator alloc;
  Surface* s = createSurface(alloc, 4, 2, Rgb8{}).value();
  const Rgb8 cyan{50, 240, 230}, red{200, 0, 0}, green{0, 180, 0}, blue{0, 0, 160};
  // Cell 0: '0' in the upper pixel over a red lower pixel.
  s->rgb[0] = cyan;
  s->glyphs[0] = '0';
  s->rgb[4] = red;
  // Cell 1: all eight braille dots, carried by the lower pixel.
  s->rgb[1] = blue;
  s->rgb[5] = green;
  s->glyphs[5] = 0x28FF;
  // Cell 2: half blocks. Cell 3: transparent halves rasterize as black.
  s->rgb[2] = green;
  s->rgb[6] = blue;
  s->rgb[3] = cyan;
  s->opacity[3] = 0;
  s->rgb[7] = red;
  s->opacity[7] = 0;

  const uint64_t stride = 40 * 3;
  std::vector<uint8_t> frame(stride * 20, 77);
  rasterizeCells(*s, frame.data());
  auto at = [&](uint64_t x, uint64_t y) {
    const uint8_t* p = &frame[y * stride + x * 3];
    return Rgb8{p[0], p[1], p[2]};
  };

  // Glyph cell: the font's coverage blends the upper pixel's colour over the red background,
  // rounding half up and truncating toward zero when the foreground is darker (red channel).
  const uint8_t* zero = cell_font_10x20 + ('0' - 32) * 200;
  int full = 0, partial = 0;
  for (uint64_t y = 0; y < 20; ++y)
    for (uint64_t x = 0; x < 10; ++x) {
      const int a = zero[y * 10 + x];
      full += a == 255;
      partial += a > 0 && a < 255;
      auto mix = [a](int bgc, int fgc) { return uint8_t(bgc + (a * (fgc - bgc) + 127) / 255); };
      const Rgb8 want = a == 0 ? red : Rgb8{mix(red.r, cyan.r), mix(red.g, cyan.g), mix(red.b, cyan.b)};
      EXPECT_EQ(at(x, y), want) << x << "," << y;
      if (y < 4 || y > 15) {
        EXPECT_EQ(at(x, y), red) << "digits stay in rows 4 to 15";
      }
    }
  EXPECT_GT(full + partial, 20) << "the glyph is drawn";
  EXPECT_GT(partial, 0) << "edges are anti-aliased";

  // Braille cell: 3 x 3 dots centred at columns 2 and 7, rows 2, 7, 12 and 17; blue elsewhere.
  int dots = 0;
  for (uint64_t y = 0; y < 20; ++y)
    for (uint64_t x = 0; x < 10; ++x) {
      Rgb8 c = at(10 + x, y);
      if (c == green) {
        ++dots;
      } else {
        EXPECT_EQ(c, blue) << x << "," << y;
      }
    }
  EXPECT_EQ(dots, 8 * 9);
  for (uint64_t cy : {2, 7, 12, 17})
    for (uint64_t cx : {2, 7}) {
      EXPECT_EQ(at(10 + cx, cy), green);
      EXPECT_EQ(at(10 + cx - 1, cy - 1), green);
      EXPECT_EQ(at(10 + cx + 1, cy + 1), green);
    }

  // Half blocks: ten rows of each pixel's colour; transparent halves are black.
  for (uint64_t y = 0; y < 20; ++y)
    for (uint64_t x = 0; x < 10; ++x) {
      EXPECT_EQ(at(20 + x, y), y < 10 ? green : blue);
      EXPECT_EQ(at(30 + x, y), Rgb8{});
    }
  destroySurface(s, alloc);
}

}  // namespace
