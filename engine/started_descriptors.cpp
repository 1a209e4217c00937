#include "engine/started_descriptors.h"

#include <cstdint>
#include <fcntl.h>

namespace {

// Descriptors past this are taken as not inherited: a shell redirection rarely reaches it.
constexpr int noted_limit = 1024;
uint64_t started[noted_limit / 64] = {};

}  // namespace

void noteStartedDescriptors() {
  for (int fd = 0; fd < noted_limit; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) started[fd / 64] |= uint64_t(1) << (fd % 64);
}

bool startedWithDescriptor(int fd) {
  return fd >= 0 && fd < noted_limit && (started[fd / 64] >> (fd % 64)) & 1;
}
