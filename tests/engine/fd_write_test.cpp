#include "engine/fd_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/task_state.h"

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

volatile sig_atomic_t asked_to_give_up = 0;

// A write that waits inside write() on a full descriptor someone made blocking, as another job may
// make a terminal's, and a signal that asks to give up: the write it interrupts is not made again,
// where it would wait for room for good.
TEST(FdWrite, WriteThatASignalAskingToGiveUpInterruptsIsNotMadeAgain) {
  struct sigaction ask {}, before {};
  ask.sa_handler = [](int) { asked_to_give_up = 1; };
  sigemptyset(&ask.sa_mask);
  ask.sa_flags = 0;  // no restart, as the player's quit signals
  sigaction(SIGUSR1, &ask, &before);
  asked_to_give_up = 0;
  NonBlockingPipe p;
  while (write(p.fds[1], "x", 1) == 1) {
  }
  fcntl(p.fds[1], F_SETFL, fcntl(p.fds[1], F_GETFL) & ~O_NONBLOCK);

  std::atomic<pid_t> writer{0};
  std::atomic<bool> returned{false};
  Status written;
  std::thread thread([&] {
    writer.store(pid_t(gettid()));
    written = writeAllUnless(p.fds[1], "more", 4, asked_to_give_up);
    returned.store(true);
  });
  const auto within = [](auto done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 1);
    return done();
  };
  EXPECT_TRUE(within([&] {
    return writer.load() != 0 && sleepsInWrite("/proc/self/task/" + std::to_string(writer.load()));
  })) << "the write did not wait";
  pthread_kill(thread.native_handle(), SIGUSR1);
  EXPECT_TRUE(within([&] { return returned.load(); })) << "the write was made again";
  // A write made again goes on once there is room.
  char drain[65536];
  for (pollfd ready{p.fds[0], POLLIN, 0}; !returned.load();)
    if (poll(&ready, 1, 1) > 0) (void)!read(p.fds[0], drain, sizeof drain);
  thread.join();
  sigaction(SIGUSR1, &before, nullptr);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), Error::SystemResources);
}

}  // namespace
