#include "engine/fd_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

TEST(FdWrite, FullDeviceIsAFailedWrite) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  std::vector<uint8_t> data(100000, 7);
  EXPECT_FALSE(writeAll(fd, data.data(), data.size()));
  close(fd);
}
