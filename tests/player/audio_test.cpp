#include "player/audio/audio.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "assets/soundtrack.h"
#include "player/clock.h"

// These run the real engine; on a machine without a sound device that is the silent null device,
// which still plays in real time. Waits poll for the device thread with a deadline.

namespace {

// A silent 16-bit mono WAV of the given length, built in memory.
std::vector<uint8_t> silentWav(double seconds, uint32_t rate = 8000) {
  uint32_t data_bytes = uint32_t(seconds * rate) * 2;
  std::vector<uint8_t> wav;
  auto bytes = [&](const char* s) {
    for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(s[i]));
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    wav.push_back(uint8_t(v));
    wav.push_back(uint8_t(v >> 8));
  };
  bytes("RIFF");
  u32(36 + data_bytes);
  bytes("WAVE");
  bytes("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  bytes("data");
  u32(data_bytes);
  wav.resize(wav.size() + data_bytes, 0);
  return wav;
}

float position() {
  float t = -1.0f;
  EXPECT_EQ(audio_get_time(&t), 0);
  return t;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(5)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The device thread works in periods of about 10 ms; this outlasts several, even on a busy machine.
void letDeviceRun() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// A pause takes effect at the device thread's next period: the period it is mixing when the pause
// comes may still move the track by up to its length (and take a seek made meanwhile along), at
// any time after, however busy the machine. Nothing else moves a stopped track.
void expectStoppedAt(float at) {
  constexpr float one_period = 0.05f;  // room for longer periods than the null device's 10 ms
  const float t = position();
  EXPECT_GE(t, at);
  EXPECT_LE(t, at + one_period);
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(audio_init(), 0); }
  void TearDown() override { audio_shutdown(); }
  const std::vector<uint8_t> long_track = silentWav(20.0);
  const std::vector<uint8_t> short_track = silentWav(0.25);
};

TEST(AudioNoEngine, NothingWorksBeforeInit) {
  float t = 7.0f;
  EXPECT_EQ(audio_get_time(&t), -1);
  std::vector<uint8_t> wav = silentWav(1.0);
  EXPECT_EQ(audio_play_memory(wav.data(), wav.size(), false, 1.0f), -1);
  EXPECT_EQ(audio_is_loaded(), 0);
  audio_seek(3.0);  // without an engine these do nothing
  audio_set_paused(true);
  audio_set_master_volume(0.5f);
  audio_shutdown();
}

TEST_F(AudioTest, TimeNeedsALoadedTrack) {
  float t = 7.0f;
  EXPECT_EQ(audio_get_time(&t), -1);
  EXPECT_EQ(audio_init(), 0);  // a second init keeps the running engine

  const char junk[] = "this is not audio at all, nothing decodes it";
  EXPECT_EQ(audio_play_memory(junk, sizeof junk, false, 1.0f), -1);
  EXPECT_EQ(audio_is_loaded(), 0);
  EXPECT_EQ(audio_get_time(&t), -1);

  ASSERT_EQ(audio_play_memory(long_track.data(), long_track.size(), false, 1.0f), 0);
  EXPECT_EQ(audio_is_loaded(), 1);
  EXPECT_EQ(audio_get_time(&t), 0);
  audio_stop();
  EXPECT_EQ(audio_is_loaded(), 0);
  EXPECT_EQ(audio_get_time(&t), -1);
}

TEST_F(AudioTest, SeekReportsTheTargetBeforeTheDeviceMoves) {
  struct Case {
    double seek;
    float reported;
  } cases[] = {{12.5, 12.5f}, {-3.0, 0.0f}, {0.0, 0.0f}, {19.0, 19.0f}, {std::nan(""), 0.0f}};
  ASSERT_EQ(audio_play_memory(long_track.data(), long_track.size(), false, 1.0f), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seek);
    // One seek a pause: the period still being mixed as the pause comes can take only that one.
    audio_set_paused(true);
    audio_seek(c.seek);
    expectStoppedAt(c.reported);
    // Once the track plays on past the target, the device thread is done with that period.
    audio_set_paused(false);
    ASSERT_TRUE(waitFor([&] { return position() > c.reported; }));
  }
  audio_seek(12.5);
  float t = position();
  EXPECT_GE(t, 12.5f);
  EXPECT_LT(t, 12.6f);
  EXPECT_TRUE(waitFor([] { return position() > 12.52f; }));
}

TEST_F(AudioTest, PauseStopsThePositionAndResumeContinuesIt) {
  ASSERT_EQ(audio_play_memory(long_track.data(), long_track.size(), false, 1.0f), 0);
  ASSERT_TRUE(waitFor([] { return position() > 0.05f; }));
  audio_set_paused(true);
  letDeviceRun();
  float stopped = position();
  letDeviceRun();
  expectStoppedAt(stopped);
  audio_set_paused(false);
  EXPECT_GE(position(), stopped);
  EXPECT_TRUE(waitFor([&] { return position() > stopped + 0.02f; }));
  EXPECT_LT(position(), stopped + 2.0f);
}

TEST_F(AudioTest, SecondPlayReplacesTheFirst) {
  ASSERT_EQ(audio_play_memory(long_track.data(), long_track.size(), false, 1.0f), 0);
  audio_seek(12.5);
  ASSERT_EQ(audio_play_memory(short_track.data(), short_track.size(), false, 1.0f), 0);
  EXPECT_EQ(audio_is_loaded(), 1);
  EXPECT_LT(position(), 0.25f);
  // Only the short track can end this soon.
  ASSERT_TRUE(waitFor([] { return position() >= 0.24f; }));
  letDeviceRun();
  EXPECT_LE(position(), 0.26f);
}

TEST_F(AudioTest, SoundPlayedToItsEndStartsAgainFromZero) {
  ASSERT_EQ(audio_play_memory(short_track.data(), short_track.size(), false, 1.0f), 0);
  ASSERT_TRUE(waitFor([] { return position() >= 0.25f; }));  // its end
  const float end = position();
  letDeviceRun();
  EXPECT_EQ(position(), end);  // the position stops growing at the end
  audio_set_paused(false);
  EXPECT_LT(position(), 0.1f);
  EXPECT_TRUE(waitFor([] { return position() >= 0.24f; }));  // and it plays again
}

TEST_F(AudioTest, LoopingTrackKeepsPlaying) {
  ASSERT_EQ(audio_play_memory(short_track.data(), short_track.size(), true, 1.0f), 0);
  float last = 0.0f;
  int wraps = 0;
  ASSERT_TRUE(waitFor([&] {
    float t = position();
    if (t < last) ++wraps;
    last = t;
    return wraps > 0;
  }));
}

// The clock on the real music: a seek while paused moves the track, which stays stopped, and
// resuming plays on from the target.
TEST_F(AudioTest, ClockSeekWhilePausedMovesTheStoppedTrack) {
  ASSERT_EQ(audio_play_memory(long_track.data(), long_track.size(), false, 1.0f), 0);
  uint8_t audio_enabled = 1;
  Clock clock;
  clock.time_hook = audioTimeHook;
  clock.seek_hook = audioSeekHook;
  clock.pause_hook = audioPauseHook;
  clock.hook_context = &audio_enabled;
  startClock(clock);
  pauseClock(clock);
  seekTo(clock, 5.0f);
  EXPECT_EQ(resolveTime(clock), 5.0f);
  letDeviceRun();
  expectStoppedAt(5.0f);
  EXPECT_EQ(resolveTime(clock), 5.0f);  // the paused clock keeps the target itself
  resumeClock(clock);
  EXPECT_GE(resolveTime(clock), 5.0f);
  EXPECT_TRUE(waitFor([&] { return resolveTime(clock) > 5.02f; }));
  EXPECT_LT(resolveTime(clock), 7.0f);
}

// The built-in track decodes, plays, and lasts past the song's 700 beats (300 s), which the
// player's end depends on.
TEST_F(AudioTest, BuiltInTrackPlaysToPastTheLastBeat) {
  ASSERT_EQ(audio_play_memory(soundtrack_mp3, size_t(soundtrack_mp3_size), false, 1.0f), 0);
  ASSERT_TRUE(waitFor([] { return position() > 0.02f; }));
  audio_seek(299.9);
  // Seeking into an MP3 decodes up to the target, which may take the device thread a while.
  ASSERT_TRUE(waitFor([] { return position() > 300.0f; }, std::chrono::seconds(60)));
  letDeviceRun();
  float end = position();
  letDeviceRun();
  EXPECT_EQ(position(), end);  // stopped at the end
  EXPECT_LT(end, 300.2f);
}

TEST(AudioQuiet, StartingAndStoppingPrintsNothing) {
  char path[] = "/tmp/audio_stderr_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  std::vector<uint8_t> wav = silentWav(0.5);
  int32_t started = audio_init();
  if (started == 0) audio_play_memory(wav.data(), wav.size(), false, 1.0f);
  audio_shutdown();
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(started, 0);
  off_t printed = lseek(fd, 0, SEEK_END);
  close(fd);
  EXPECT_EQ(printed, 0);
}

}  // namespace
