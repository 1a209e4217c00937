#include "engine/fd_write.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int give_up_check_ms = 20;

// wait_ms as writeAll's; with give_up, the wait has no limit but that flag, which it looks at as it
// goes. sent counts what went out.
Status writeLoop(int fd, const char* p, size_t size, int wait_ms, const volatile sig_atomic_t* give_up,
                 size_t& sent) {
  while (sent < size) {
    if (give_up && *give_up) return Error::SystemResources;
    const ssize_t n = write(fd, p + sent, size - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      const int r = poll(&ready, 1, give_up ? give_up_check_ms : wait_ms);
      if (r > 0 || (r < 0 && errno == EINTR) || (r == 0 && give_up)) continue;
      return r == 0 ? Error::SystemResources : errorFromErrno(errno);
    }
    if (n < 0) return errorFromErrno(errno);
    if (n == 0) return Error::InputOutput;
    sent += size_t(n);
  }
  return {};
}

}  // namespace

Status writeAll(int fd, const void* data, size_t size, int wait_ms) {
  size_t sent = 0;
  return writeLoop(fd, static_cast<const char*>(data), size, wait_ms, nullptr, sent);
}

Status writeAllUnless(int fd, const void* data, size_t size, const volatile sig_atomic_t& give_up, size_t* sent) {
  size_t went_out = 0;
  const Status s = writeLoop(fd, static_cast<const char*>(data), size, -1, &give_up, went_out);
  if (sent) *sent = went_out;
  return s;
}
