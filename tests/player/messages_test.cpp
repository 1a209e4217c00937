/*
 * Checks escapeControlBytes against a table. Printable ASCII and well-formed multibyte UTF-8 pass
 * through unchanged. Control bytes, DEL, C1 codes (alone or spelt in UTF-8) and malformed UTF-8
 * (truncated, overlong or surrogate) become lowercase \xNN text, one escape for each byte.
 */
#include "player/messages.h"

#include <gtest/gtest.h>

namespace {

TEST(Messages, EscapeControlBytes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"out.png", "out.png"},
      {"", ""},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {std::string("n\0l", 3), "n\\x00l"},
      {"tab\tnl\n\x7f", "tab\\x09nl\\x0a\\x7f"},
      {"caf\xc3\xa9 \xe2\x99\xa5 \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x99\xa5 \xf0\x9f\x8e\xb5"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},        // C1 CSI spelt in UTF-8
      {"\x9b" "31m", "\\x9b31m"},                 // a lone C1 byte
      {"\xc3", "\\xc3"},                          // truncated sequence
      {"\xc0\xaf", "\\xc0\\xaf"},                 // overlong form
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},        // surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(escapeControlBytes(c.in), c.out);
}

}  // namespace
