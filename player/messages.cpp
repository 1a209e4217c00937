#include "player/messages.h"

#include <cerrno>
#include <unistd.h>

std::recursive_mutex& stderrLock() {
  static std::recursive_mutex lock;
  return lock;
}

void printMessage(std::string_view text) {
  std::lock_guard guard(stderrLock());
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= size_t(n);
  }
}
