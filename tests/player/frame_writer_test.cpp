#include "player/frame_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

constexpr uint64_t frame_bytes = 65536;

// A small pipe whose write end does not block, standing in for the live player's terminal.
struct Terminal {
  int fds[2] = {-1, -1};
  std::string taken;
  std::thread reader;
  Terminal() {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  // Waits until the writer has filled the pipe.
  void waitFull() const {
    pollfd p{fds[1], POLLOUT, 0};
    while (poll(&p, 1, 0) != 0) usleep(1000);
  }
  void startReading() {
    reader = std::thread([this] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fds[0], buf, sizeof buf)) > 0) taken.append(buf, size_t(n));
    });
  }
  void finish() {  // after the writer is gone
    close(fds[1]);
    if (reader.joinable()) reader.join();
    close(fds[0]);
  }
};

std::string frameOf(char fill) {
  std::string frame(frame_bytes, fill);
  for (size_t i = 0; i < frame.size(); i += 1021) frame[i] = char('a' + i % 26);
  return frame;
}

void handOver(FrameWriter& w, const std::string& frame, uint64_t number) {
  (void)handOverFrame(w, reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), number);
}

TEST(FrameWriter, TerminalThatPausesStillGetsTheWholeFrame) {
  GeneralAllocator alloc;
  Terminal t;
  FrameWriter* w = createFrameWriter(alloc, frame_bytes, t.fds[1]).value();
  const std::string frame = frameOf('x');
  handOver(*w, frame, 1);
  t.waitFull();
  usleep(300000);  // a reader that stops for a while, several of the writer's checks long
  t.startReading();
  waitFrameWriterIdle(*w);
  EXPECT_FALSE(takeWriteFailure(*w));
  destroyFrameWriter(w);
  t.finish();
  EXPECT_TRUE(t.taken == frame);
  EXPECT_EQ(alloc.live(), 0u);
}

TEST(FrameWriter, SettleGivesUpAFrameTheTerminalDoesNotTakeAndWritingGoesOn) {
  GeneralAllocator alloc;
  Terminal t;
  FrameWriter* w = createFrameWriter(alloc, frame_bytes, t.fds[1]).value();
  const std::string stuck = frameOf('x');
  handOver(*w, stuck, 1);
  t.waitFull();
  handOver(*w, stuck, 2);  // waits behind the first, and is dropped with it
  EXPECT_FALSE(settleFrameWriter(*w, 20));
  EXPECT_TRUE(takeWriteFailure(*w));
  t.startReading();
  const std::string next = frameOf('y');
  handOver(*w, next, 3);
  EXPECT_TRUE(settleFrameWriter(*w, 10000));
  EXPECT_FALSE(takeWriteFailure(*w));
  destroyFrameWriter(w);
  t.finish();
  // What the pipe held of the first frame, then the next frame whole.
  ASSERT_GE(t.taken.size(), next.size());
  EXPECT_LT(t.taken.size(), 2 * next.size());
  EXPECT_TRUE(t.taken.compare(0, t.taken.size() - next.size(), stuck, 0, t.taken.size() - next.size()) == 0);
  EXPECT_TRUE(t.taken.compare(t.taken.size() - next.size(), next.size(), next) == 0);
}

}  // namespace
