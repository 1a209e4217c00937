/*
 * Tests the key decoder, which works in two steps: feedKeyBytes stores raw terminal bytes, and
 * decodeKey turns them into KeyEvents one at a time, while keyBytesPending and keyDecoderRoom
 * report what is still held. decodeReads mimics the player by decoding after each read with the
 * flush flag false, then making one final pass with it true. The table test runs legacy sequences,
 * progressive reports, mouse reports, terminal answers, split reads and garbage through that
 * helper. The other tests check that held bytes survive across reads, that random input always
 * drains, that the timed calls wait a tenth of a second for the rest of a cut-off sequence, and
 * that the length limit holds however the reads split a sequence.
 */
#include "player/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Events written as "kind" or "char:x" for a char_ event with text x.
std::string name(const KeyEvent& e) {
  // A char_ event prints its text bytes, so a multi-byte result, such as the UTF-8 form of a
  // reported code point, compares as one string.
  if (e.kind == KeyKind::char_)
    return "char:" + std::string(reinterpret_cast<const char*>(e.text), e.text_length);
  switch (e.kind) {
    case KeyKind::enter: return "enter";
    case KeyKind::escape: return "escape";
    case KeyKind::ctrl_c: return "ctrl_c";
    case KeyKind::up: return "up";
    case KeyKind::down: return "down";
    case KeyKind::right: return "right";
    case KeyKind::left: return "left";
    case KeyKind::home: return "home";
    case KeyKind::end: return "end";
    case KeyKind::ctrl_right: return "ctrl_right";
    case KeyKind::ctrl_home: return "ctrl_home";
    case KeyKind::shift_up: return "shift_up";
    case KeyKind::f1: return "f1";
    case KeyKind::f4: return "f4";
    case KeyKind::f5: return "f5";
    case KeyKind::f12: return "f12";
    case KeyKind::page_up: return "page_up";
    case KeyKind::delete_: return "delete";
    case KeyKind::backspace: return "backspace";
    case KeyKind::tab: return "tab";
    case KeyKind::back_tab: return "back_tab";
    case KeyKind::print_screen: return "print_screen";
    case KeyKind::shift_print_screen: return "shift_print_screen";
    case KeyKind::ctrl_pause: return "ctrl_pause";
    case KeyKind::unrecognised: return "unrecognised";
    // Any kind without a name here prints its number, so an unexpected kind shows up in a failure
    // instead of matching some other name.
    default: return "kind" + std::to_string(int(e.kind));
  }
}

// Feeds each chunk as one read and decodes what it can, as the player does in one frame; after
// the last chunk, a phase with nothing new flushes what is left.
std::vector<std::string> decodeReads(const std::vector<std::string>& reads) {
  KeyDecoder d;
  std::vector<std::string> out;
  KeyEvent e;
  for (const std::string& r : reads) {
    // feedKeyBytes returns how many bytes it accepted; every read in these tests is small enough
    // to be taken whole, so a shorter count fails.
    EXPECT_EQ(feedKeyBytes(d, reinterpret_cast<const uint8_t*>(r.data()), r.size()), r.size());
    while (decodeKey(d, false, e)) out.push_back(name(e));
  }
  while (decodeKey(d, true, e)) out.push_back(name(e));
  // After the flushing pass nothing may stay held: every sequence must end up either emitted or
  // dropped.
  EXPECT_EQ(keyBytesPending(d), 0u);
  return out;
}

struct Case {
  const char* what;
  std::vector<std::string> reads;
  std::vector<std::string> events;
};

// Reads are fed in order, and an empty event list means the bytes must be used up silently, as
// mouse reports and terminal answers are.
TEST(KeyDecoder, Table) {
  const Case cases[] = {
      // Legacy bytes and sequences.
      {"lone escape", {"\x1b"}, {"escape"}},
      {"two escapes", {"\x1b\x1b"}, {"escape", "escape"}},
      {"plain letters", {"ab"}, {"char:a", "char:b"}},
      {"space and q", {" q"}, {"char: ", "char:q"}},
      {"ctrl-c byte", {"\x03"}, {"ctrl_c"}},
      {"enter, tab, backspace", {"\r\n\t\x7f\x08"},
       {"enter", "enter", "tab", "backspace", "backspace"}},
      {"utf-8 bytes one by one", {"\xC3\xA9"}, {"char:\xC3", "char:\xA9"}},
      {"arrow up", {"\x1b[A"}, {"up"}},
      {"home and end", {"\x1b[H\x1b[F"}, {"home", "end"}},
      {"ctrl+right", {"\x1b[1;5C"}, {"ctrl_right"}},
      {"shift+up", {"\x1b[1;2A"}, {"shift_up"}},
      {"ctrl+home", {"\x1b[1;5H"}, {"ctrl_home"}},
      {"F1 three ways", {"\x1bOP\x1b[P\x1b[1;2P"}, {"f1", "f1", "f1"}},
      {"F4", {"\x1bOS"}, {"f4"}},
      {"page up, delete, F5, F12", {"\x1b[5~\x1b[3~\x1b[15~\x1b[24~"},
       {"page_up", "delete", "f5", "f12"}},
      {"unknown tilde key", {"\x1b[99~"}, {"unrecognised"}},
      {"back-tab", {"\x1b[Z"}, {"back_tab"}},
      {"alt+n does nothing", {"\x1bn"}, {"unrecognised"}},
      // Progressive reports.
      {"q reported", {"\x1b[113u"}, {"char:q"}},
      {"shift+n", {"\x1b[110;2u"}, {"char:n"}},
      {"alt+n", {"\x1b[110;3u"}, {"unrecognised"}},
      {"ctrl+c reported", {"\x1b[99;5u"}, {"ctrl_c"}},
      {"ctrl+shift+C", {"\x1b[67;6u"}, {"ctrl_c"}},
      {"escape reported", {"\x1b[27u"}, {"escape"}},
      {"enter and tab reported", {"\x1b[13u\x1b[9u\x1b[9;2u"}, {"enter", "tab", "back_tab"}},
      {"code point beyond ASCII", {"\x1b[233u"}, {"char:\xC3\xA9"}},
      {"press with event type 1", {"\x1b[32;1:1u"}, {"char: "}},
      {"repeat and release do not act", {"\x1b[32;1:2u\x1b[32;1:3u\x1b[1;1:3A"}, {}},
      {"alternate keys ignored", {"\x1b[97:65;2u"}, {"char:a"}},
      {"caps lock does not matter", {"\x1b[113;65u"}, {"char:q"}},
      {"modifier key alone (private use)", {"\x1b[57441;2u"}, {"unrecognised"}},
      {"print screen", {"\x1b[57361u\x1b[57361;2u"}, {"print_screen", "shift_print_screen"}},
      {"ctrl+pause", {"\x1b[57362;5u"}, {"ctrl_pause"}},
      {"surrogate code", {"\x1b[55296u"}, {"unrecognised"}},
      {"overflowing key code", {"\x1b[99999999999999999999u"}, {"unrecognised"}},
      {"overflowing modifier", {"\x1b[113;99999999999999999999u"}, {"unrecognised"}},
      {"empty key field", {"\x1b[;5u"}, {"unrecognised"}},
      // Mouse reports and answers of the terminal.
      {"SGR mouse report", {"\x1b[<0;10;5M"}, {}},
      {"mouse release then a key", {"\x1b[<35;120;40mq"}, {"char:q"}},
      {"legacy mouse report", {"\x1b[M !!n"}, {"char:n"}},
      {"keyboard flags answer", {"\x1b[?0u"}, {}},
      {"device attributes answer", {"\x1b[?62;22c"}, {}},
      {"late answers then a key", {"\x1b[?1u\x1b[?64;1;2;6;9;15;18;21;22c", "r"}, {"char:r"}},
      // Sequences split across reads.
      {"escape then bracket-A", {"\x1b", "[A"}, {"up"}},
      {"report split in the middle", {"\x1b[11", "3u"}, {"char:q"}},
      {"mouse report split", {"\x1b[<0;1", "0;5M", "n"}, {"char:n"}},
      {"answer split", {"\x1b[?6", "2;22c"}, {}},
      {"SS3 split", {"\x1bO", "P"}, {"f1"}},
      // Garbage.
      {"cut-off sequence at the end", {"\x1b[12"}, {"unrecognised"}},
      {"sequence broken by a control byte", {"\x1b[1\x03"}, {"unrecognised", "ctrl_c"}},
      {"intermediate bytes", {"\x1b[1 q"}, {"unrecognised"}},
      {"unknown final", {"\x1b[5x"}, {"unrecognised"}},
      {"n then bracket", {"n["}, {"char:n", "char:["}},
      {"overlong sequence dropped through its final byte",
       {"\x1b[" + std::string(100, '1'), std::string(100, '2') + "uq"},
       {"char:q"}},
  };
  // All cases share this one check, so c.what names the failing case.
  for (const Case& c : cases) EXPECT_EQ(decodeReads(c.reads), c.events) << c.what;
}

TEST(KeyDecoder, HeldBytesAreNeverOverwritten) {
  KeyDecoder d;
  KeyEvent e;
  const std::string head = "\x1b[11";
  // "\x1b[11" is an unfinished report: decodeKey without a flush emits nothing, and all four bytes
  // stay held, leaving key_buffer_size - 4 of room.
  ASSERT_EQ(feedKeyBytes(d, reinterpret_cast<const uint8_t*>(head.data()), head.size()), 4u);
  EXPECT_FALSE(decodeKey(d, false, e));
  EXPECT_EQ(keyDecoderRoom(d), key_buffer_size - 4);
  const std::string tail = "3u";
  // The tail completes "\x1b[113u", the report for code 113, which must decode as q from the bytes
  // held since the first read.
  ASSERT_EQ(feedKeyBytes(d, reinterpret_cast<const uint8_t*>(tail.data()), tail.size()), 2u);
  ASSERT_TRUE(decodeKey(d, false, e));
  EXPECT_EQ(name(e), "char:q");
}

TEST(KeyDecoder, RandomBytesAlwaysDrain) {
  // A fixed seed makes all 2000 rounds the same on every run.
  std::mt19937 rng(99);
  // The alphabet is mostly bytes that start, continue or end sequences, so random chunks build
  // many partial and malformed ones; sizeof alphabet - 1 leaves out the terminating NUL.
  const char alphabet[] = "\x1b[O<?;:0123456789uMm~ABCPZqn \x03\x7f\xC3";
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder d;
    KeyEvent e;
    for (int read = 0; read < 4; ++read) {
      uint8_t chunk[64];
      const uint64_t n = rng() % 64;
      for (uint64_t i = 0; i < n; ++i) chunk[i] = uint8_t(alphabet[rng() % (sizeof alphabet - 1)]);
      ASSERT_EQ(feedKeyBytes(d, chunk, n), n);
      int guard = 0;
      while (decodeKey(d, false, e)) ASSERT_LT(++guard, 1000);
      // Even without a flush, what stays held must stay below the sequence limit.
      ASSERT_LT(keyBytesPending(d), key_sequence_limit);
    }
    int guard = 0;
    while (decodeKey(d, true, e)) ASSERT_LT(++guard, 1000);
    ASSERT_EQ(keyBytesPending(d), 0u);
  }
}

// Bytes that arrive at given milliseconds, decoded by a player that runs a frame every 16 ms
// until `until_ms`.
std::vector<std::string> decodeTimed(const std::vector<std::pair<int, std::string>>& arrivals, int until_ms) {
  KeyDecoder d;
  std::vector<std::string> out;
  KeyEvent e;
  size_t next = 0;
  for (int ms = 0; ms <= until_ms; ms += 16) {
    // Times start near 2^40 ns, far from zero, and each frame adds 16 ms; an arrival at 40 ms is
    // first fed in the frame at 48 ms.
    const int64_t now = (int64_t(1) << 40) + int64_t(ms) * 1000000;
    for (; next < arrivals.size() && arrivals[next].first <= ms; ++next) {
      const std::string& r = arrivals[next].second;
      feedKeyBytesAt(d, reinterpret_cast<const uint8_t*>(r.data()), r.size(), now);
    }
    while (decodeKeyAt(d, now, e)) out.push_back(name(e));
  }
  return out;
}

// In "arrow split 96 ms apart" the "[A" is fed in the frame at 96 ms, while the escape still
// waits, so the result is up. "lone escape, not yet" ends at the frame at 80 ms, so nothing comes
// out. With until 120, the frame at 112 ms is past the wait and emits escape. When "[A" comes at
// 208 ms, the escape is already gone, so its bytes decode as plain characters.
TEST(KeyDecoder, CutOffSequenceWaitsOneTenthOfASecondForItsRest) {
  struct Timed {
    const char* what;
    std::vector<std::pair<int, std::string>> arrivals;
    int until_ms;
    std::vector<std::string> events;
  } cases[] = {
      {"arrow split 40 ms apart", {{0, "\x1b"}, {40, "[A"}}, 300, {"up"}},
      {"arrow split 96 ms apart", {{0, "\x1b"}, {96, "[A"}}, 300, {"up"}},
      {"report split 60 ms apart", {{0, "\x1b[11"}, {60, "3u"}}, 300, {"char:q"}},
      {"lone escape, not yet", {{0, "\x1b"}}, 90, {}},
      {"lone escape", {{0, "\x1b"}}, 120, {"escape"}},
      {"lone escape, then a key much later", {{0, "\x1b"}, {200, "[A"}}, 300, {"escape", "char:[", "char:A"}},
  };
  for (const Timed& c : cases) EXPECT_EQ(decodeTimed(c.arrivals, c.until_ms), c.events) << c.what;
}

TEST(KeyDecoder, SequenceOverTheLimitIsDroppedHoweverTheReadsSplitIt) {
  // The report of q with its key field padded: 64 bytes still act, 76 bytes are dropped.
  for (size_t length : {size_t(64), size_t(76)}) {
    // The report is "\x1b[" plus length - 6 zeros plus "113u": 2 + 58 + 4 = 64 bytes, or 2 + 70 +
    // 4 = 76.
    const std::string report = "\x1b[" + std::string(length - 6, '0') + "113u";
    ASSERT_EQ(report.size(), length);
    const std::vector<std::string> whole = decodeReads({report + "n"});
    // Whether q is kept is decided by comparing the length with key_sequence_limit; the trailing n
    // must come out in both cases, which shows decoding resumes after a dropped sequence.
    EXPECT_EQ(whole, (length <= key_sequence_limit ? std::vector<std::string>{"char:q", "char:n"}
                                                   : std::vector<std::string>{"char:n"}))
        << length;
    // Every two-way split, and three-way splits with the second cut moved 7 bytes at a time, must
    // give exactly the events of the whole read.
    for (size_t a = 1; a < length; ++a) {
      EXPECT_EQ(decodeReads({report.substr(0, a), report.substr(a) + "n"}), whole) << length << " split at " << a;
      for (size_t b = a + 1; b < length; b += 7)
        EXPECT_EQ(decodeReads({report.substr(0, a), report.substr(a, b - a), report.substr(b) + "n"}), whole)
            << length << " split at " << a << " and " << b;
    }
  }
}

}  // namespace
