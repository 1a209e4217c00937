#include "engine/fd_write.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int give_up_check_ms = 20;

// wait_ms as writeAll's; with give_up, a wait with no limit looks at that flag as it goes.
Status writeLoop(int fd, const char* p, size_t size, int wait_ms, const volatile sig_atomic_t* give_up) {
  while (size > 0) {
    if (give_up && *give_up) return Error::SystemResources;
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      const int r = poll(&ready, 1, give_up && wait_ms < 0 ? give_up_check_ms : wait_ms);
      if (r > 0 || (r < 0 && errno == EINTR) || (r == 0 && wait_ms < 0)) continue;
      return r == 0 ? Error::SystemResources : errorFromErrno(errno);
    }
    if (n < 0) return errorFromErrno(errno);
    if (n == 0) return Error::InputOutput;
    p += n;
    size -= size_t(n);
  }
  return {};
}

}  // namespace

Status writeAll(int fd, const void* data, size_t size, int wait_ms) {
  return writeLoop(fd, static_cast<const char*>(data), size, wait_ms, nullptr);
}

Status writeAllUnless(int fd, const void* data, size_t size, const volatile sig_atomic_t& give_up, int wait_ms) {
  return writeLoop(fd, static_cast<const char*>(data), size, wait_ms, &give_up);
}
