#pragma once
// What /proc says of a process or of one of its threads.
#include <sys/syscall.h>

#include <cstdio>
#include <string>

// The state letter ('T' stopped, 'S' asleep) in a /proc stat file, 0 when unknown.
inline char stateIn(const std::string& stat_path) {
  FILE* f = std::fopen(stat_path.c_str(), "r");
  if (!f) return 0;
  char state = 0;
  if (std::fscanf(f, "%*d (%*[^)]) %c", &state) != 1) state = 0;
  std::fclose(f);
  return state;
}

// Whether the task at task_path (/proc/<pid>, or /proc/<pid>/task/<tid> for a thread) sleeps inside
// write(), waiting for room.
inline bool sleepsInWrite(const std::string& task_path) {
  if (stateIn(task_path + "/stat") != 'S') return false;
  FILE* f = std::fopen((task_path + "/syscall").c_str(), "r");
  if (!f) return false;
  long call = -1;
  if (std::fscanf(f, "%ld", &call) != 1) call = -1;
  std::fclose(f);
  return call == SYS_write;
}
