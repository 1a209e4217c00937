#pragma once
// A small pipe standing in for a terminal: the write end goes to the code under test, the read
// end is drained by a thread of its own once started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

struct PipeReader {
  int fds[2] = {-1, -1};
  std::string data;
  std::thread thread;
  // non_blocking: the write end does not block, as the live player's terminal while it plays.
  explicit PipeReader(bool non_blocking = false) {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);  // small, so that one frame fills it
    if (non_blocking) fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  // Waits until the writer has filled the pipe; a test failure and false when it has not within
  // wait_ms. A pipe becoming full is no event poll reports, so its room is looked at every 1 ms.
  bool waitFull(int wait_ms = 10000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    pollfd p{fds[1], POLLOUT, 0};
    while (poll(&p, 1, 0) != 0) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the writer did not fill the pipe within " << wait_ms << " ms";
        return false;
      }
      usleep(1000);
    }
    return true;
  }
  void start() {
    thread = std::thread([this] {
      char buf[8192];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) > 0) data.append(buf, size_t(n));
    });
  }
  void finish() {  // after the writer is gone
    close(fds[1]);
    if (thread.joinable()) thread.join();
    close(fds[0]);
  }
};
