#include "player/messages.h"

#include <cstdint>
#include <unistd.h>

#include "engine/fd_write.h"

std::recursive_mutex& stderrLock() {
  static std::recursive_mutex lock;
  return lock;
}

void printMessage(std::string_view text) {
  std::lock_guard guard(stderrLock());
  (void)writeAll(STDERR_FILENO, text.data(), text.size());
}

namespace {

// Length of the valid UTF-8 sequence at text[i] that encodes a printable code point (U+00A0 and
// above, no surrogates, at most U+10FFFF), or 0 when the bytes there must be escaped.
size_t printableSequence(std::string_view text, size_t i) {
  const unsigned char b0 = static_cast<unsigned char>(text[i]);
  if (b0 >= 0x20 && b0 < 0x7f) return 1;
  size_t len = 0;
  uint32_t cp = 0;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    len = 2;
    cp = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    len = 3;
    cp = b0 & 0x0f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3f);
  }
  const uint32_t min_cp[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_cp[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  if (cp < 0xa0) return 0;  // C1 controls: some terminals act on U+009B like ESC [
  return len;
}

}  // namespace

std::string escapeControlBytes(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t len = printableSequence(text, i);
    if (len != 0) {
      out.append(text.substr(i, len));
      i += len;
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(text[i]);
    out += '\\';
    out += 'x';
    out += hex[b >> 4];
    out += hex[b & 15];
    ++i;
  }
  return out;
}
