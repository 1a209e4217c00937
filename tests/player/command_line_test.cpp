/*
 * Checks parseCommandLine, which turns an argument list with the program name first into a Command
 * holding a mode and its values, or into an Error. ModeTable runs one table through parse: a case
 * with an error must fail with exactly that error, and every other case must succeed with the
 * listed mode, mute flag, message and exit status. The value tests then check the numbers parsed
 * for --shot, --export and the test-card options. The last test checks that copyArguments makes
 * separate copies and that freeArguments gives them all back.
 */
#include "player/command_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed with status 2 when --shot lacks its frame count or output path.
const std::string usage = "usage: demo --shot <frames> <out.png> [start_beat] [WxH]\n";

// The rejected size is echoed inside quotes, so the expected message is built from the text the
// case expects echoed.
std::string badSize(const std::string& echoed) {
  return "bad size '" + echoed + "' (want WxH, e.g. 177x98)\n";
}

// Defaults describe a plain success: mute off, no message, status 0; when error is set the other
// fields are not checked.
struct Case {
  std::vector<std::string_view> args;  // without the program name
  Mode mode;
  bool mute = false;
  std::string message = {};
  int status = 0;
  std::optional<Error> error = std::nullopt;
};

// Prepends a program name, since parseCommandLine reads the list as argv with the program first.
Result<Command> parse(std::vector<std::string_view> args) {
  args.insert(args.begin(), "build/demo");
  return parseCommandLine(args);
}

// The first argument picks the mode: a card flag needs a path after it to make a card, and
// otherwise the command stays live. In live mode --mute counts wherever it stands, but not after a
// card or --export command. Flags are case-sensitive, and arguments past the size are ignored.
TEST(CommandLine, ModeTable) {
  // Each size side must be 1 to 4096; a zero, 4097, a sign on the height or a missing 'x' gives
  // the bad size message, but non-numeric text is InvalidCharacter and too large a number is
  // Overflow. Frame counts must fit 32 bits (4294967296 overflows), and start beats refuse nan,
  // infinities, 1e30 and 100001.
  const Case cases[] = {
      {{}, Mode::live},
      {{"--mute"}, Mode::live, true},
      {{"--fonts"}, Mode::live},
      {{"--font"}, Mode::live},
      {{"--meta"}, Mode::live},
      {{"--mute", "--fonts"}, Mode::live, true},
      {{"--mute", "--fonts", "card.png"}, Mode::live, true},
      {{"hello", "there", "--mute"}, Mode::live, true},
      {{"--MUTE"}, Mode::live},
      {{"--fonts", "card.png", "--mute"}, Mode::card},
      {{"--font", "card.png"}, Mode::card},
      {{"--meta", "card.png"}, Mode::card},
      {{"--export"}, Mode::export_frames},
      {{"--export", "16", "10", "--mute"}, Mode::export_frames},
      {{"--shot"}, Mode::message, false, usage, 2},
      {{"--shot", "10"}, Mode::message, false, usage, 2},
      {{"--shot", "10", "out.png"}, Mode::shot},
      {{"--shot", "10", "out.png", "16", "177x98", "extra"}, Mode::shot},
      {{"--shot", "10", "out.png", "0", "177"}, Mode::message, false, badSize("177"), 2},
      {{"--shot", "10", "out.png", "0", ""}, Mode::message, false, badSize(""), 2},
      {{"--shot", "10", "out.png", "0", "0x98"}, Mode::message, false, badSize("0x98"), 2},
      {{"--shot", "10", "out.png", "0", "4097x1"}, Mode::message, false, badSize("4097x1"), 2},
      {{"--shot", "10", "out.png", "0", "1x-5"}, Mode::message, false, badSize("1x-5"), 2},
      {{"--shot", "10", "out.png", "0", "\x1b]0;hi\x07"}, Mode::message, false, badSize("\\x1b]0;hi\\x07"), 2},
      {{"--shot", "abc", "out.png"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--shot", "-1", "out.png"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--shot", "4294967296", "out.png"}, Mode::live, false, {}, 0, Error::Overflow},
      {{"--shot", "1", "out.png", "nan"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--shot", "1", "out.png", "-inf"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--shot", "1", "out.png", "1e30"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--shot", "1", "out.png", "100001"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--shot", "1", "out.png", "0", "ax98"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--shot", "1", "out.png", "0", "3000000000x98"}, Mode::live, false, {}, 0, Error::Overflow},
      {{"--export", "x"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--export", "inf"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
      {{"--export", "0", "1.5"}, Mode::live, false, {}, 0, Error::InvalidCharacter},
  };
  for (const Case& c : cases) {
    std::string line;
    // The joined arguments label each case's failures.
    for (std::string_view a : c.args) line += std::string(a) + " ";
    SCOPED_TRACE(line);
    Result<Command> r = parse(c.args);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), *c.error);
      continue;
    }
    // On an unexpected failure, the error's name is printed.
    ASSERT_TRUE(r.ok()) << errorName(r.error());
    EXPECT_EQ(r->mode, c.mode);
    EXPECT_EQ(r->mute, c.mute);
    EXPECT_EQ(r->message, c.message);
    EXPECT_EQ(r->exit_status, c.status);
  }
}

TEST(CommandLine, ShotValues) {
  // Without a start beat or a size, --shot starts at 0 s on a 177x98 surface.
  Result<Command> r = parse({"--shot", "10", "out.png"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->frames, 10u);
  EXPECT_STREQ(r->path, "out.png");
  EXPECT_EQ(r->start_seconds, 0.0f);
  EXPECT_EQ(r->width, 177);
  EXPECT_EQ(r->height, 98);

  r = parse({"--shot", "1", "x.png", "16", "1x4096"});
  ASSERT_TRUE(r.ok());
  // Start beats become seconds at 60/140 s a beat: 16 × 0.4285714 = 6.857143 s.
  EXPECT_EQ(r->start_seconds, 6.857143f);
  EXPECT_EQ(r->width, 1);
  EXPECT_EQ(r->height, 4096);

  // Split at the first 'x'.
  r = parse({"--shot", "1", "x.png", "-1.5", "+8x1_0"});
  ASSERT_TRUE(r.ok());
  // Signs are accepted on the beat (-1.5) and the width (+8), and the underscore in "1_0" is
  // skipped, giving height 10.
  EXPECT_EQ(r->start_beat, -1.5f);
  EXPECT_EQ(r->start_seconds, -1.5f * 0.42857143f);
  EXPECT_EQ(r->width, 8);
  EXPECT_EQ(r->height, 10);
}

TEST(CommandLine, ExportAndCardValues) {
  Result<Command> r = parse({"--export"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->start_seconds, 0.0f);
  // With no limit given, frame_limit is 0.
  EXPECT_EQ(r->frame_limit, 0u);

  // Underscores also group digits in the frame limit: "18_001" is 18001.
  r = parse({"--export", "699", "18_001"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->start_beat, 699.0f);
  EXPECT_EQ(r->start_seconds, 699.0f * 0.42857143f);
  EXPECT_EQ(r->frame_limit, 18001u);

  // Start beats accept hexadecimal floats: 0x1.8p4 is 1.5 × 16 = 24.
  r = parse({"--export", "0x1.8p4"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->start_beat, 24.0f);

  // ±100000 is accepted, where 100001 was refused in the table.
  r = parse({"--export", "100000"});
  ASSERT_TRUE(r.ok());
  r = parse({"--export", "-100000"});
  ASSERT_TRUE(r.ok());

  r = parse({"--font", "a.png"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->card, TestCard::font);
  EXPECT_STREQ(r->path, "a.png");
  r = parse({"--meta", "b.png"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->card, TestCard::meta);
  r = parse({"--fonts", "c.png"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->card, TestCard::fonts);
}

TEST(CommandLine, ArgumentCopyKeepsTextsAndFreesAll) {
  GeneralAllocator alloc;
  // An empty argument and non-ASCII bytes must survive the copy unchanged.
  const char* argv[] = {"build/demo", "", "--shot", "caf\xc3\xa9"};
  Result<ArgumentList> r = copyArguments(alloc, 4, argv);
  ASSERT_TRUE(r.ok());
  ArgumentList args = r.value();
  ASSERT_EQ(args.count, 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(args.items[i], std::string_view(argv[i]));
    // Each item points at its own copy, not the caller's string, and has a NUL just past its size.
    EXPECT_NE(args.items[i].data(), argv[i]);
    EXPECT_EQ(args.items[i].data()[args.items[i].size()], '\0');
  }
  freeArguments(args, alloc);
  // freeArguments must return every block copyArguments took.
  EXPECT_EQ(alloc.live(), 0u);
}

}  // namespace
