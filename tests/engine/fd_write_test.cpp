#include "engine/fd_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// Waits, up to a limit no run comes near, until done() holds.
template <class Done>
bool within(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 1);
  return done();
}

// A write that may give up says how much of it went out: all; nothing, though there is room, when
// it is asked to give up before it begins; what the descriptor took, when asked once it is full.
TEST(FdWrite, WriteThatMayGiveUpSaysHowMuchWentOut) {
  enum class Asked { never, before, once_full };
  const struct {
    const char* name;
    size_t size;
    Asked asked;
  } cases[] = {{"never asked", 1000, Asked::never},
               {"asked before it begins", 1000, Asked::before},
               {"asked once the descriptor is full", 100000, Asked::once_full}};
  for (const auto& c : cases) {
    NonBlockingPipe p;
    const int capacity = fcntl(p.fds[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0) << c.name;
    asked_to_give_up = c.asked == Asked::before;
    const std::string data(c.size, 'x');
    size_t sent = 12345;
    Status written;
    std::thread writer([&] { written = writeAllUnless(p.fds[1], data.data(), data.size(), asked_to_give_up, &sent); });
    const auto held = [&] {
      int n = -1;
      return ioctl(p.fds[0], FIONREAD, &n) == 0 ? n : -1;
    };
    if (c.asked == Asked::once_full) {
      EXPECT_TRUE(within([&] { return held() == capacity; })) << c.name << ": not filled";
      asked_to_give_up = 1;
    }
    writer.join();
    const size_t expected = c.asked == Asked::never ? c.size : c.asked == Asked::before ? 0 : size_t(capacity);
    EXPECT_EQ(bool(written), c.asked == Asked::never) << c.name;
    if (!written) {
      EXPECT_EQ(written.error(), Error::SystemResources) << c.name;
    }
    EXPECT_EQ(sent, expected) << c.name;
    EXPECT_EQ(held(), int(expected)) << c.name;
  }
  asked_to_give_up = 0;
}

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
