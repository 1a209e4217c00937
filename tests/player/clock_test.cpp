/*
 * Checks the player clock against a fake nanosecond time source installed with setClockNow and a
 * FakeSource that stands in for the music through the time, seek and pause hooks. Each fixture
 * test starts far from zero, moves fake time with advance and reads resolveTime. That read must
 * give the hook's position when there is one, else wall time since startClock plus time_offset, or
 * fixed_time in fixed mode. Pause and seek tests also check, in order, what the clock passed on to
 * the hooks. The two tests outside the fixture cover the real monotonic source and the audio hooks
 * without a running engine.
 */
#include "player/clock.h"

#include <ctime>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Nanoseconds per second; fake_now and start_ns count in nanoseconds, as advance's 1e9 factor and
// the monotonic test show.
constexpr __int128 kSecond = 1000000000;

// The time the clock reads while fakeNow is installed; only SetUp and advance change it, so
// nothing moves between reads unless a test says so.
__int128 fake_now = 0;
__int128 fakeNow() { return fake_now; }

// A time source standing in for the music: reports its position while it has one.
struct FakeSource {
  // When false, fakeTime reports no position, like a hook with no track loaded.
  bool has_position = true;
  float position = 0.0f;
  bool paused = false;
  // Every hook call is recorded in order, so tests can check how often the clock called and with
  // what.
  std::vector<float> seeks;
  std::vector<bool> pauses;
};

// Clears the result first, so a missing position leaves present false and value zero.
void fakeTime(TimeResult* out, void* context) {
  auto* s = static_cast<FakeSource*>(context);
  *out = TimeResult{};
  if (s->has_position) *out = TimeResult{s->position, true};
}
void fakeSeek(void* context, float seconds) {
  auto* s = static_cast<FakeSource*>(context);
  s->seeks.push_back(seconds);
  // Moves the reported position to the target, as music does once seeked, so the next resolveTime
  // sees it.
  s->position = seconds;
}
void fakePause(void* context, bool paused) {
  auto* s = static_cast<FakeSource*>(context);
  s->pauses.push_back(paused);
  s->paused = paused;
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_now = 5000 * kSecond;  // far from zero, so a forgotten start stamp shows
    // Routes the clock's time reads to fake_now; TearDown passes nullptr to go back to the real
    // monotonic source.
    setClockNow(fakeNow);
  }
  void TearDown() override { setClockNow(nullptr); }
  // Fractional seconds become whole nanoseconds; values used here such as 2.5 convert exactly.
  void advance(double seconds) { fake_now += __int128(seconds * 1e9); }
  void attach(FakeSource& s) {
    clock.time_hook = fakeTime;
    clock.seek_hook = fakeSeek;
    clock.pause_hook = fakePause;
    clock.hook_context = &s;
  }
  Clock clock;
};

// Seeking at 2.5 s to 100 s stores offset 100 - 2.5 = 97.5, so later reads are elapsed time plus
// 97.5 and one more second gives 101.
TEST_F(ClockTest, WallClockCountsFromStartAndFollowsSeek) {
  startClock(clock);
  advance(2.5);
  EXPECT_FLOAT_EQ(resolveTime(clock), 2.5f);
  seekTo(clock, 100.0f);
  EXPECT_FLOAT_EQ(clock.time_offset, 97.5f);
  EXPECT_FLOAT_EQ(resolveTime(clock), 100.0f);
  advance(1.0);
  EXPECT_FLOAT_EQ(resolveTime(clock), 101.0f);
}

TEST_F(ClockTest, StartClearsFixedModeAndOffset) {
  clock.fixed_mode = true;
  clock.time_offset = 7.0f;
  startClock(clock);
  EXPECT_FALSE(clock.fixed_mode);
  EXPECT_FLOAT_EQ(resolveTime(clock), 0.0f);
}

// The 3 s spent paused are not counted after resume, so one further second reads 3.0, not 6.0.
TEST_F(ClockTest, PauseFreezesAndResumeContinuesFromThePause) {
  startClock(clock);
  advance(2.0);
  pauseClock(clock);
  EXPECT_FLOAT_EQ(clock.paused_at, 2.0f);
  advance(3.0);
  EXPECT_FLOAT_EQ(resolveTime(clock), 2.0f);
  resumeClock(clock);
  EXPECT_FLOAT_EQ(resolveTime(clock), 2.0f);
  advance(1.0);
  EXPECT_FLOAT_EQ(resolveTime(clock), 3.0f);
}

TEST_F(ClockTest, SeekWhilePausedIsKeptOnResume) {
  startClock(clock);
  advance(2.0);
  pauseClock(clock);
  seekTo(clock, 50.0f);
  EXPECT_FLOAT_EQ(resolveTime(clock), 50.0f);
  seekTo(clock, 60.0f);  // a second key press while paused starts from the first one's target
  EXPECT_FLOAT_EQ(resolveTime(clock), 60.0f);
  advance(3.0);
  resumeClock(clock);
  EXPECT_FLOAT_EQ(resolveTime(clock), 60.0f);
  advance(1.0);
  EXPECT_FLOAT_EQ(resolveTime(clock), 61.0f);
}

// With a source attached, paused_at comes from the source's position (10), not wall time (0), and
// the seek made while paused reaches the source exactly once, with 40.
TEST_F(ClockTest, SeekWhilePausedMovesTheSourceAndIsKeptOnResume) {
  FakeSource source;
  attach(source);
  startClock(clock);
  source.position = 10.0f;
  pauseClock(clock);
  EXPECT_FLOAT_EQ(clock.paused_at, 10.0f);
  seekTo(clock, 40.0f);
  EXPECT_FLOAT_EQ(resolveTime(clock), 40.0f);
  resumeClock(clock);
  EXPECT_EQ(source.seeks, std::vector<float>{40.0f});
  EXPECT_EQ(source.pauses, (std::vector<bool>{true, false}));
  EXPECT_FLOAT_EQ(resolveTime(clock), 40.0f);
  source.position = 41.0f;
  EXPECT_FLOAT_EQ(resolveTime(clock), 41.0f);
}

// The hook's 12 s wins over the wall clock's 5 s; after a seek the source reports the new target.
TEST_F(ClockTest, HookPositionWinsOverTheWallClock) {
  FakeSource source;
  attach(source);
  startClock(clock);
  advance(5.0);
  source.position = 12.0f;
  EXPECT_FLOAT_EQ(resolveTime(clock), 12.0f);
  seekTo(clock, 30.0f);
  EXPECT_FLOAT_EQ(resolveTime(clock), 30.0f);
}

TEST_F(ClockTest, AbsentHookPositionFallsBackToTheWallClockWithSeeks) {
  FakeSource source;
  source.has_position = false;  // hooks installed, but no track to report a position
  attach(source);
  startClock(clock);
  advance(4.0);
  // With no position from the hook, reads fall back to wall time and seeks go into the offset as
  // in plain wall mode.
  EXPECT_FLOAT_EQ(resolveTime(clock), 4.0f);
  seekTo(clock, 20.0f);
  EXPECT_FLOAT_EQ(resolveTime(clock), 20.0f);
  advance(1.0);
  EXPECT_FLOAT_EQ(resolveTime(clock), 21.0f);
}

// The clock is never started; fixed mode returns fixed_time, copies it to current_time, and a seek
// only rewrites fixed_time, leaving the offset and the source alone.
TEST_F(ClockTest, FixedModeIgnoresWallClockAndHooks) {
  FakeSource source;
  source.position = 99.0f;
  attach(source);
  clock.fixed_mode = true;
  clock.fixed_time = 3.0f;
  advance(10.0);
  EXPECT_FLOAT_EQ(resolveTime(clock), 3.0f);
  EXPECT_FLOAT_EQ(clock.current_time, 3.0f);
  seekTo(clock, 7.0f);
  EXPECT_FLOAT_EQ(clock.fixed_time, 7.0f);
  EXPECT_FLOAT_EQ(clock.time_offset, 0.0f);
  EXPECT_TRUE(source.seeks.empty());
  EXPECT_FLOAT_EQ(resolveTime(clock), 7.0f);
}

TEST_F(ClockTest, BeatForms) {
  struct Case {
    float t, origin, beat;
  } cases[] = {{300.0f, 0.0f, 700.0f}, {0.0f, 0.0f, 0.0f}, {60.0f, 0.0f, 140.0f}, {1.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    clock.beat_origin = c.origin;
    EXPECT_FLOAT_EQ(clockBeat(clock, c.t), c.beat) << "t=" << c.t;
  }
  clock.beat_origin = 0.0f;
  EXPECT_EQ(clockBeat(clock, 300.0f), 700.0f);  // exact: the last beat is compared with the song's length
  // One beat lasts 60/140 s, about 0.4286 s.
  EXPECT_NEAR(clockBeat(clock, 60.0f / 140.0f), 1.0f, 1e-6f);
}

TEST(ClockSource, WallClockIsMonotonic) {
  setClockNow(nullptr);
  Clock clock;
  startClock(clock);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  __int128 now = __int128(ts.tv_sec) * kSecond + ts.tv_nsec;
  // start_ns must fall in the second before this read, so startClock took it from the same
  // monotonic source.
  EXPECT_LE(clock.start_ns, now);
  EXPECT_GT(clock.start_ns, now - kSecond);
}

TEST(ClockAudioHooks, DisabledAudioReportsNothing) {
  uint8_t enabled = 0;
  TimeResult r{5.0f, true};
  // With the enabled byte at zero the hook overwrites an already filled result with no position
  // and value zero.
  audioTimeHook(&r, &enabled);
  EXPECT_FALSE(r.present);
  EXPECT_EQ(r.value, 0.0f);
  audioSeekHook(&enabled, 3.0f);  // must not reach the music glue
  audioPauseHook(&enabled, true);
  enabled = 1;  // enabled, but no engine and no track: still no position
  audioTimeHook(&r, &enabled);
  EXPECT_FALSE(r.present);
}

}  // namespace
