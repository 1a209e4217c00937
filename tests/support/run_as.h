#pragma once
// Runs part of a test as another user: a forked child takes the user's ids with setresgid and
// setresuid, so no account is needed. Only root can do it.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Two users that own nothing on the machine, and a group neither is in.
constexpr uid_t other_user = 12345;
constexpr uid_t second_user = 23456;
constexpr gid_t foreign_group = 4444;

// fn's result, 0 to 254, as the child's exit status; 255 when the ids could not be taken, -1
// when the child did not exit. The user this process runs as keeps its ids as they are.
inline int runAs(uid_t user, const std::function<int()>& fn) {
  const bool same = user == geteuid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!same && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0))
      _exit(255);
    _exit(fn() & 0xff);
  }
  int ws = 0;
  if (pid < 0 || waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws)) return -1;
  return WEXITSTATUS(ws);
}
