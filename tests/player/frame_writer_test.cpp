#include "player/frame_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/pipe_reader.h"

namespace {

constexpr uint64_t frame_bytes = 65536;

std::string frameOf(char fill) {
  std::string frame(frame_bytes, fill);
  for (size_t i = 0; i < frame.size(); i += 1021) frame[i] = char('a' + i % 26);
  return frame;
}

// A writer on a small non-blocking pipe, as the live player's terminal is while it plays, that
// has filled the pipe with the first frame of frameOf('x') and is waiting for room.
class FrameWriterOnAFullTerminal : public testing::Test {
 protected:
  void SetUp() override {
    writer = createFrameWriter(alloc, frame_bytes, terminal.fds[1]).value();
    handOver(stuck, 1);
    terminal.waitFull();
  }
  // The writer gone, what the terminal took.
  const std::string& taken() {
    destroyFrameWriter(writer);
    writer = nullptr;
    terminal.finish();
    return terminal.data;
  }
  void TearDown() override {
    if (writer) taken();
    EXPECT_EQ(alloc.live(), 0u);
  }
  void handOver(const std::string& frame, uint64_t number) {
    (void)handOverFrame(*writer, reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), number);
  }

  GeneralAllocator alloc;
  PipeReader terminal{true};
  const std::string stuck = frameOf('x');
  FrameWriter* writer = nullptr;
};

TEST_F(FrameWriterOnAFullTerminal, TerminalThatPausesStillGetsTheWholeFrame) {
  usleep(300000);  // a reader that stops for a while, several of the writer's checks long
  terminal.start();
  settleFrameWriter(*writer, -1);
  EXPECT_FALSE(takeWriteFailure(*writer));
  EXPECT_TRUE(taken() == stuck);
}

TEST_F(FrameWriterOnAFullTerminal, SettleGivesUpAFrameTheTerminalDoesNotTakeAndWritingGoesOn) {
  handOver(stuck, 2);  // waits behind the first, and is dropped with it
  EXPECT_FALSE(settleFrameWriter(*writer, 20));
  EXPECT_TRUE(takeWriteFailure(*writer));
  terminal.start();
  const std::string next = frameOf('y');
  handOver(next, 3);
  EXPECT_TRUE(settleFrameWriter(*writer, 10000));
  EXPECT_FALSE(takeWriteFailure(*writer));
  const std::string& all = taken();
  // What the pipe held of the first frame, then the next frame whole.
  ASSERT_GE(all.size(), next.size());
  EXPECT_LT(all.size(), 2 * next.size());
  const size_t head = all.size() - next.size();
  EXPECT_TRUE(all.compare(0, head, stuck, 0, head) == 0);
  EXPECT_TRUE(all.compare(head, next.size(), next) == 0);
}

// The presenter keeps what must reach the terminal (a clear) owed until its frame is out whole.
TEST_F(FrameWriterOnAFullTerminal, AFrameCountsAsWrittenOnlyOnceItIsOutWhole) {
  EXPECT_EQ(lastFrameWritten(*writer), 0u);  // the first one is stuck
  EXPECT_FALSE(settleFrameWriter(*writer, 20));
  EXPECT_EQ(lastFrameWritten(*writer), 0u);  // and given up
  terminal.start();
  handOver(frameOf('y'), 2);
  EXPECT_TRUE(settleFrameWriter(*writer, 10000));
  EXPECT_EQ(lastFrameWritten(*writer), 2u);
}

}  // namespace
