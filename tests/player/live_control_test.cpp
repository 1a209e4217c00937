/*
 * Tests the live player's key decisions, its frame pacing and its clock source. decideKey takes a
 * key, a time in nanoseconds, the previous KeyMemory and a KeyContext, and returns an action, a
 * seek target and the memory for the next call. The tests chain presses by passing each returned
 * memory into the following call. paceFrame turns a deadline and the current time into a sleep and
 * the next deadline, and setClockNow replaces the source that clockNow reads.
 */
#include "player/live_control.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/clock.h"

namespace {

// One millisecond in nanoseconds, as an __int128 to match the time values decideKey and paceFrame
// take.
constexpr __int128 ms = 1000000;

KeyEvent charKey(char c) {
  KeyEvent e;
  e.kind = KeyKind::char_;
  e.text[0] = uint8_t(c);
  e.text_length = 1;
  return e;
}

KeyEvent kindKey(KeyKind k) {
  KeyEvent e;
  e.kind = k;
  return e;
}

struct Press {
  KeyEvent key;
  __int128 at_ms;  // since the first press
  KeyAction action;
  float seek_to = 0.0f;
};

struct KeyCase {
  const char* what;
  float current_time;
  std::vector<Press> presses;
};

// In "a held key stays quiet", presses at 170 and 340 ms are each under 180 ms after the press
// before them and do nothing. The press at 530 ms is 190 ms after the one at 340 ms and seeks
// again. So the window runs from the previous press of the same key, not from its last action, and
// a different key in between ends it.
TEST(LiveKeys, EachKeyAsksForItsAction) {
  const KeyCase cases[] = {
      {"space pauses, then resumes", 10.0f,
       {{charKey(' '), 0, KeyAction::pause_or_resume}, {charKey(' '), 400, KeyAction::pause_or_resume}}},
      {"n twice inside the repeat window seeks once", 0.0f,
       {{charKey('n'), 0, KeyAction::seek, 5.142857f}, {charKey('n'), 150, KeyAction::none}}},
      {"a held key stays quiet while it repeats", 0.0f,
       {{charKey('n'), 0, KeyAction::seek, 5.142857f},
        {charKey('n'), 170, KeyAction::none},
        {charKey('n'), 340, KeyAction::none},
        {charKey('n'), 530, KeyAction::seek, 5.142857f}}},
      {"n then r both act", 0.0f,
       {{charKey('n'), 0, KeyAction::seek, 5.142857f}, {charKey('r'), 50, KeyAction::seek, 0.0f}}},
      {"n, another key, n: both n act", 0.0f,
       {{charKey('n'), 0, KeyAction::seek, 5.142857f},
        {charKey('x'), 40, KeyAction::none},
        {charKey('n'), 80, KeyAction::seek, 5.142857f}}},
      {"n from inside a transition goes to the next one", 6.0f, {{charKey('N'), 0, KeyAction::seek, 12.0f}}},
      {"n past the last transition goes back to 0", 290.0f, {{charKey('n'), 0, KeyAction::seek, 0.0f}}},
      {"n before a cut lands on the cut", 180.0f, {{charKey('n'), 0, KeyAction::seek, 201.85715f}}},
      {"c twice toggles twice", 1.0f,
       {{charKey('c'), 0, KeyAction::toggle_status}, {charKey('C'), 200, KeyAction::toggle_status}}},
      {"c twice inside the window toggles once", 1.0f,
       {{charKey('c'), 0, KeyAction::toggle_status}, {charKey('c'), 100, KeyAction::none}}},
      {"digits land on their chapter marks", 50.0f,
       {{charKey('1'), 0, KeyAction::seek, 0.0f},
        {charKey('2'), 1, KeyAction::seek, 63.428574f},
        {charKey('3'), 2, KeyAction::seek, 97.71429f},
        {charKey('4'), 3, KeyAction::seek, 125.14286f},
        {charKey('5'), 4, KeyAction::seek, 152.57143f},
        {charKey('6'), 5, KeyAction::seek, 168.85715f},
        {charKey('7'), 6, KeyAction::seek, 264.0f},
        {charKey('8'), 7, KeyAction::seek, 276.85715f},
        {charKey('9'), 8, KeyAction::none},
        {charKey('0'), 9, KeyAction::none}}},
      {"quit keys quit, even repeated", 1.0f,
       {{charKey('q'), 0, KeyAction::quit},
        {charKey('Q'), 1, KeyAction::quit},
        {kindKey(KeyKind::escape), 2, KeyAction::quit},
        {kindKey(KeyKind::ctrl_c), 3, KeyAction::quit}}},
      {"other keys do nothing", 1.0f,
       {{kindKey(KeyKind::up), 0, KeyAction::none},
        {kindKey(KeyKind::enter), 1, KeyAction::none},
        {charKey('z'), 2, KeyAction::none}}},
  };
  for (const KeyCase& c : cases) {
    KeyMemory memory;
    // 5000 * 1000 ms, which is 5000 s; each press adds its at_ms to this start.
    const __int128 start = 5000 * 1000 * ms;  // far from zero, like a real monotonic clock
    KeyContext context;
    context.current_time = c.current_time;
    for (size_t i = 0; i < c.presses.size(); ++i) {
      const Press& p = c.presses[i];
      const KeyDecision d = decideKey(p.key, start + p.at_ms * ms, memory, context);
      EXPECT_EQ(int(d.action), int(p.action)) << c.what << ", press " << i;
      EXPECT_EQ(d.seek_to, p.seek_to) << c.what << ", press " << i;
      // The returned memory becomes the next press's input; dropping it would make every press
      // look like a first one.
      memory = d.memory;
    }
  }
}

TEST(LiveKeys, RepeatWindowEndsAt180Milliseconds) {
  KeyMemory memory;
  KeyContext context;
  const KeyDecision first = decideKey(charKey('r'), 1000 * ms, memory, context);
  // Exactly 180 ms after the first press still counts as a repeat.
  EXPECT_EQ(decideKey(charKey('r'), 1180 * ms, first.memory, context).action, KeyAction::none);
  // One nanosecond later the same key acts, so the window's end is inclusive.
  EXPECT_EQ(decideKey(charKey('r'), 1180 * ms + 1, first.memory, context).action, KeyAction::seek);
}

TEST(Pacing, DeadlineAdvancesByOnePeriodAndResetsWhenLate) {
  struct Case {
    __int128 deadline, now, sleep, next;
  };
  // When the frame is late, the next deadline is counted from now rather than from the missed
  // deadline, so missed frames are not made up.
  const Case cases[] = {
      {1000 * ms, 990 * ms, 10 * ms, 1000 * ms + frame_period_ns},            // early: sleep the rest
      {1000 * ms, 1000 * ms, 0, 1000 * ms + frame_period_ns},                 // on time
      {1000 * ms, 1050 * ms, 0, 1050 * ms + frame_period_ns},                 // late: no catching up
  };
  for (const Case& c : cases) {
    const FramePace p = paceFrame(c.deadline, c.now);
    EXPECT_TRUE(p.sleep_ns == c.sleep && p.next_deadline == c.next) << int64_t(c.now / ms);
  }
}

__int128 fake_now = 0;
__int128 fakeNow() { return fake_now; }

// Keys and pacing read the Clock's source, so a test (or a monotonic clock) decides the time.
TEST(Pacing, ReadsTheClocksSource) {
  // While the fake source is set, clockNow returns fake_now unchanged.
  setClockNow(fakeNow);
  fake_now = 123456789;
  EXPECT_TRUE(clockNow() == 123456789);
  // After setClockNow(nullptr), the fake no longer answers, and the reading no longer equals
  // 123456789.
  setClockNow(nullptr);
  EXPECT_FALSE(clockNow() == 123456789);
}

}  // namespace
