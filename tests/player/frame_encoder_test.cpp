/*
 * Checks the FrameEncoder, which takes RGB frames through handInFrame, encodes them as PNG with a
 * set number of workers and stores each under its name in a directory passed as a descriptor.
 * waitFramesStored reports the outcome. SetUp writes every frame once with writePngFile as a
 * reference, and the tests demand byte-identical files whatever the worker count. A frame that
 * cannot be stored must stop the run: earlier frames are kept, later ones are never written and
 * the error stays. The last test rations an allocator to fail each step of createFrameEncoder and
 * checks that nothing is left allocated.
 */
#include "player/frame_encoder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/png.h"

namespace {

namespace fs = std::filesystem;

// 96x64 RGB frames, 3 bytes a pixel.
constexpr uint32_t width = 96, height = 64;
constexpr int frame_count = 24;

// Frames whose encoding takes very different times (noise next to flat colour), so that workers
// finish out of order. Every frame differs from every other.
std::vector<std::vector<uint8_t>> makeFrames() {
  std::vector<std::vector<uint8_t>> frames(frame_count, std::vector<uint8_t>(width * height * 3));
  std::mt19937 random(26);
  for (int f = 0; f < frame_count; ++f) {
    std::vector<uint8_t>& px = frames[f];
    // Every third frame is noise from the fixed seed; the others are gradients that step every 300
    // bytes and shift by 7 per frame, so the same frames are made on every run.
    for (size_t i = 0; i < px.size(); ++i) px[i] = f % 3 == 0 ? uint8_t(random()) : uint8_t(f * 7 + i / 300);
  }
  return frames;
}

// A missing file reads as an empty string, which never matches a stored reference.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names run frame_100.png to frame_123.png, all the same length.
std::string frameName(int f) { return "frame_" + std::to_string(100 + f) + ".png"; }

class FrameEncoderFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and tests apart; remove_all then clears
    // anything left from before.
    dir_ = fs::temp_directory_path() /
           ("frame_encoder_test_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "reference");
    frames_ = makeFrames();
    for (int f = 0; f < frame_count; ++f) {
      const std::string path = (dir_ / "reference" / frameName(f)).string();
      // References are written one at a time; the encoder's output must match them byte for byte.
      ASSERT_TRUE(writePngFile(path.c_str(), frames_[f].data(), width, height, 3).ok());
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Hands every frame in (stopping at the first refusal); the final wait's status.
  Status encodeAll(FrameEncoder& encoder) {
    for (int f = 0; f < frame_count; ++f)
      if (Status st = handInFrame(encoder, frameName(f).c_str(), frames_[f].data()); !st) return st;
    return waitFramesStored(encoder);
  }

  fs::path dir_;
  std::vector<std::vector<uint8_t>> frames_;
  GeneralAllocator alloc_;
};

TEST_F(FrameEncoderFiles, FilesMatchFramesWrittenOneAtATime) {
  for (int workers : {1, 3, 8}) {
    const fs::path out = dir_ / std::to_string(workers);
    fs::create_directories(out);
    // The encoder stores files relative to this directory descriptor.
    const int out_fd = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(out_fd, 0);
    Result<FrameEncoder*> made = createFrameEncoder(alloc_, workers, width, height, out_fd);
    ASSERT_TRUE(made.ok());
    EXPECT_TRUE(encodeAll(*made.value()).ok()) << workers;
    destroyFrameEncoder(made.value());
    close(out_fd);
    for (int f = 0; f < frame_count; ++f)
      EXPECT_EQ(readFile(out / frameName(f)), readFile(dir_ / "reference" / frameName(f)))
          << workers << " workers, frame " << f;
    // Exactly 24 entries, so nothing extra, such as a partly written file, is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), frame_count) << workers;
  }
  // Every encoder has been destroyed by now, so every block taken from alloc_ must be back.
  EXPECT_EQ(alloc_.live(), 0u);
}

// Frame k cannot be stored (a folder holds its name): the frames before it are all there, nothing
// after it is written, however far the workers had got.
TEST_F(FrameEncoderFiles, StopsAtTheFirstFrameThatCannotBeStored) {
  for (int bad : {0, 5, 17, frame_count - 1}) {
    const fs::path out = dir_ / ("bad" + std::to_string(bad));
    fs::create_directories(out);
    // A non-empty folder holds the bad frame's name, so storing the file there fails with EISDIR.
    fs::create_directories(out / frameName(bad) / "taken");
    const int out_fd = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(out_fd, 0);
    Result<FrameEncoder*> made = createFrameEncoder(alloc_, 8, width, height, out_fd);
    ASSERT_TRUE(made.ok());
    FrameEncoder& encoder = *made.value();
    // The refusal may come from a handInFrame or from the final wait, depending on how far the
    // workers got.
    Status st = encodeAll(encoder);
    ASSERT_FALSE(st.ok()) << bad;
    EXPECT_EQ(st.error(), Error::PngEncodeFailed);
    EXPECT_EQ(std::string(encoder.failed_name), frameName(bad)) << "says which frame";
    EXPECT_EQ(encoder.failure.system_error, EISDIR) << "and why";
    // Once failed, later waits and hand-ins keep returning PngEncodeFailed.
    EXPECT_EQ(waitFramesStored(encoder).error(), Error::PngEncodeFailed) << "the failure stays";
    EXPECT_EQ(handInFrame(encoder, "late.png", frames_[0].data()).error(), Error::PngEncodeFailed);
    destroyFrameEncoder(made.value());
    close(out_fd);
    for (int f = 0; f < frame_count; ++f) {
      // The bad frame's own entry is the blocking folder, so it is not compared.
      if (f < bad) {
        EXPECT_EQ(readFile(out / frameName(f)), readFile(dir_ / "reference" / frameName(f))) << bad << " " << f;
      } else if (f > bad) {
        EXPECT_FALSE(fs::exists(out / frameName(f))) << "bad " << bad << ", frame " << f;
      }
    }
    // Only the stored frames and the folder that blocked frame k.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), bad + 1) << bad;
  }
  EXPECT_EQ(alloc_.live(), 0u);
}

// An allocator that runs dry after a number of blocks.
struct RationedAllocator : Allocator {
  Allocator& inner;
  int left;
  RationedAllocator(Allocator& a, int n) : inner(a), left(n) {}
  // With n = 2 the first two requests reach inner and every later one gets null; release always
  // forwards, so inner's live count stays exact.
  void* allocate(size_t bytes) override { return left-- > 0 ? inner.allocate(bytes) : nullptr; }
  void release(void* block) override { inner.release(block); }
};

TEST(FrameEncoder, AFailedSetUpReleasesWhatItMade) {
  GeneralAllocator alloc;
  // The record, the slot table, then one buffer per slot (4 for 2 workers).
  for (int ration : {0, 1, 2, 5}) {
    RationedAllocator rationed(alloc, ration);
    // No frame is handed in here, so the directory descriptor is -1.
    Result<FrameEncoder*> made = createFrameEncoder(rationed, 2, width, height, -1);
    ASSERT_FALSE(made.ok()) << ration;
    EXPECT_EQ(made.error(), Error::OutOfMemory);
    EXPECT_EQ(alloc.live(), 0u) << ration;
  }
  // Six blocks cover the record, the table and four buffers, enough to build the encoder.
  RationedAllocator enough(alloc, 6);
  Result<FrameEncoder*> made = createFrameEncoder(enough, 2, width, height, -1);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(waitFramesStored(*made.value()).ok()) << "nothing handed in, nothing to wait for";
  destroyFrameEncoder(made.value());
  EXPECT_EQ(alloc.live(), 0u);
}

}  // namespace
