#include "engine/fd_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// A pipe whose write end does not block, as the terminal is while the live player plays.
struct NonBlockingPipe {
  int fds[2] = {-1, -1};
  NonBlockingPipe() {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  ~NonBlockingPipe() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
};

TEST(FdWrite, FullDeviceIsAFailedWrite) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  std::vector<uint8_t> data(100000, 7);
  EXPECT_FALSE(writeAll(fd, data.data(), data.size()));
  close(fd);
}

TEST(FdWrite, FullNonBlockingDescriptorIsWaitedForUntilItTakesAll) {
  NonBlockingPipe p;
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(p.fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  });
  std::string data(1 << 20, 'x');
  for (size_t i = 0; i < data.size(); i += 4093) data[i] = char('a' + i % 26);
  const Status written = writeAll(p.fds[1], data.data(), data.size());
  close(p.fds[1]);
  p.fds[1] = -1;
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(got == data);
}

TEST(FdWrite, NonBlockingDescriptorThatTakesNothingIsGivenUpAfterTheWait) {
  for (int wait_ms : {0, 30}) {
    NonBlockingPipe p;
    std::vector<uint8_t> data(1 << 20, 7);  // more than any pipe holds
    const Status written = writeAll(p.fds[1], data.data(), data.size(), wait_ms);
    ASSERT_FALSE(written) << wait_ms;
    EXPECT_EQ(written.error(), Error::SystemResources) << wait_ms;
  }
}

}  // namespace
