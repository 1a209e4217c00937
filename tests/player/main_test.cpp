// Runs the built program and checks what a user sees: standard error and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// Passed to posix_spawn so the program runs with this test's environment.
extern char** environ;

namespace {

// status holds the exit code, or 128 plus the signal that ended the program; it stays -1 when the
// program could not be started.
struct Outcome {
  int status = -1;
  std::string err;
  std::string out;
};

// Reads until end of file; a read error also ends the loop and keeps what came before, so a
// descriptor of -1 gives an empty string.
std::string slurp(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  return s;
}

// Standard output and error go to files, so neither can fill a pipe while we wait.
Outcome runDemo(std::vector<std::string> args) {
  // mkdtemp fills in the X's in place, so dir names the folder it made from here on.
  char dir[] = "/tmp/demo_main_XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string err_path = std::string(dir) + "/err", out_path = std::string(dir) + "/out";
  std::vector<char*> argv;
  args.insert(args.begin(), DEMO_BINARY);
  // The pointers point into args, which must not change again before the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so the program can never wait for typed input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Outcome run;
  // Run in the temporary folder: nothing the program might write lands in the tree.
  posix_spawn_file_actions_addchdir_np(&actions, dir);
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0);
  if (rc == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    // For example, a program ended by SIGSEGV (11) reports 139.
    run.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  // Both files are read even after a failed spawn; a file that is not there opens as -1 and reads
  // as empty.
  int fd = open(err_path.c_str(), O_RDONLY);
  run.err = slurp(fd);
  close(fd);
  fd = open(out_path.c_str(), O_RDONLY);
  run.out = slurp(fd);
  close(fd);
  std::string cleanup = std::string("rm -rf ") + dir;
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
  return run;
}

struct Case {
  std::vector<std::string> args;
  std::string err;
  int status;
};

// Usage and size refusals exit with 2; numbers the parser rejects exit with 1 and print the
// error's name.
TEST(Program, RefusedCommandLines) {
  const Case cases[] = {
      {{"--shot"}, "usage: demo --shot <frames> <out.png> [start_beat] [WxH]\n", 2},
      {{"--shot", "10"}, "usage: demo --shot <frames> <out.png> [start_beat] [WxH]\n", 2},
      {{"--shot", "10", "out.png", "0", "177"}, "bad size '177' (want WxH, e.g. 177x98)\n", 2},
      {{"--shot", "10", "out.png", "0", "5000x98"}, "bad size '5000x98' (want WxH, e.g. 177x98)\n", 2},
      {{"--shot", "10", "out.png", "0", "\x1b[2J\x1b]0;owned\x07"},
       "bad size '\\x1b[2J\\x1b]0;owned\\x07' (want WxH, e.g. 177x98)\n", 2},
      {{"--shot", "abc", "out.png"}, "error: InvalidCharacter\n", 1},
      {{"--shot", "1", "out.png", "nan"}, "error: InvalidCharacter\n", 1},
      {{"--shot", "1", "out.png", "1e30"}, "error: InvalidCharacter\n", 1},
      {{"--shot", "99999999999", "out.png"}, "error: Overflow\n", 1},
      {{"--export", "inf"}, "error: InvalidCharacter\n", 1},
  };
  for (const Case& c : cases) {
    // Labels each case by its second argument, or by the first where there is only one.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    Outcome r = runDemo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");  // standard output carries only the live picture
  }
}

}  // namespace
