#include "engine/fd_write.h"

#include <cerrno>
#include <unistd.h>

Status writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorFromErrno(errno);
    if (n == 0) return Error::InputOutput;
    p += n;
    size -= size_t(n);
  }
  return {};
}
