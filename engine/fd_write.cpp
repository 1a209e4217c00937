#include "engine/fd_write.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

Status writeAll(int fd, const void* data, size_t size, int wait_ms) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      const int r = poll(&ready, 1, wait_ms);
      if (r > 0 || (r < 0 && errno == EINTR)) continue;
      return r == 0 ? Error::SystemResources : errorFromErrno(errno);
    }
    if (n < 0) return errorFromErrno(errno);
    if (n == 0) return Error::InputOutput;
    p += n;
    size -= size_t(n);
  }
  return {};
}
