/*
 * Parses command-line numbers in two steps: it checks the text character by character while
 * copying its digits without the underscore separators, then converts what is left. Both integer
 * parsers use parseMagnitude, which adds up decimal digits and stops at a limit the caller gives,
 * so they differ only in sign handling and that limit. parseF32 rebuilds the text as plain C float
 * syntax and leaves rounding and range to strtof.
 */
#include "player/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool isDigit(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Copies a run of digits starting at text[i] into out, dropping underscores that stand between
// two digits; stops at the first other character. Returns the number of digits, or -1 when an
// underscore is not between two digits.
int takeDigits(std::string_view text, size_t& i, bool hex, std::string& out) {
  int digits = 0;
  while (i < text.size()) {
    char c = text[i];
    if (isDigit(c, hex)) {
      out += c;
      ++digits;
    } else if (c == '_') {
      // An underscore is never copied and is accepted only when a digit of this run comes before
      // it and a digit follows it: "18_000" gives "18000" and 5, while "_1", "1_" and "1__0" give
      // -1.
      bool between = digits > 0 && i + 1 < text.size() && isDigit(text[i + 1], hex);
      if (!between) return -1;
    } else {
      break;
    }
    ++i;
  }
  return digits;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Magnitude of an unsigned decimal with separators, saturating above limit (then Overflow).
Result<uint64_t> parseMagnitude(std::string_view text, uint64_t limit) {
  std::string digits;
  size_t i = 0;
  int n = takeDigits(text, i, false, digits);
  // An empty run, or any character left after the digits (such as a '-' given to parseU32, or a
  // point), is InvalidCharacter.
  if (n <= 0 || i != text.size()) return Error::InvalidCharacter;
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + uint64_t(c - '0');
    // Checked after each digit; limit is at most 2^32, so value stays below about ten times that
    // and never wraps a uint64_t.
    if (value > limit) return Error::Overflow;
  }
  return value;
}

}  // namespace

Result<uint32_t> parseU32(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  Result<uint64_t> m = parseMagnitude(text, std::numeric_limits<uint32_t>::max());
  if (!m) return m.error();
  return uint32_t(m.value());
}

Result<int32_t> parseI32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // A negative value may reach 2^31, so "-2147483648" parses while "2147483648" is Overflow;
  // negating as int64_t keeps that extreme in range until the cast.
  const uint64_t limit = negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1;
  Result<uint64_t> m = parseMagnitude(text, limit);
  if (!m) return m.error();
  return negative ? int32_t(-int64_t(m.value())) : int32_t(m.value());
}

Result<float> parseF32(std::string_view text) {
  std::string clean;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
  std::string_view rest = text.substr(i);
  if (equalsIgnoreCase(rest, "inf") || equalsIgnoreCase(rest, "infinity")) {
    float inf = std::numeric_limits<float>::infinity();
    return clean == "-" ? -inf : inf;
  }
  if (equalsIgnoreCase(rest, "nan")) return std::numeric_limits<float>::quiet_NaN();

  const bool hex = rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
  if (hex) {
    clean += "0x";
    i += 2;
  }
  // i already points past the sign and any "0x", so digits are read from the original text while
  // clean collects them.
  int mantissa = takeDigits(text, i, hex, clean);
  if (mantissa < 0) return Error::InvalidCharacter;
  if (i < text.size() && text[i] == '.') {
    clean += text[i++];
    int fraction = takeDigits(text, i, hex, clean);
    if (fraction < 0) return Error::InvalidCharacter;
    mantissa += fraction;
  }
  // At least one digit is needed in the integer or fraction part: ".5" and "5." pass, but "." and
  // a bare "0x" do not.
  if (mantissa == 0) return Error::InvalidCharacter;
  const char exponent_mark = hex ? 'p' : 'e';
  // Exponent digits are always decimal, also after 'p' in a hex float; exponent_mark - 32 is the
  // same letter in upper case.
  if (i < text.size() && (text[i] == exponent_mark || text[i] == exponent_mark - 32)) {
    clean += text[i++];
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
    if (takeDigits(text, i, false, clean) <= 0) return Error::InvalidCharacter;
  }
  if (i != text.size()) return Error::InvalidCharacter;

  // The text is now plain C syntax; strtof rounds it correctly and gives infinities past the range.
  char* end = nullptr;
  float value = std::strtof(clean.c_str(), &end);
  if (end != clean.c_str() + clean.size()) return Error::InvalidCharacter;
  return value;
}
