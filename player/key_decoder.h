#pragma once
// Turns the bytes read from the terminal into key events: plain bytes, legacy cursor and function
// keys, progressive keyboard-protocol reports. Mouse reports and the terminal's answers to our
// queries are swallowed whole. A pure function of its buffer, so tests need no terminal.
#include <cstdint>

enum class KeyKind : uint8_t {
  char_ = 0,
  enter = 1,
  escape = 2,
  ctrl_c = 3,
  up = 4,
  down = 5,
  right = 6,
  left = 7,
  ctrl_left = 8,
  ctrl_right = 9,
  ctrl_up = 10,
  ctrl_down = 11,
  ctrl_home = 12,
  ctrl_end = 13,
  shift_left = 14,
  shift_right = 15,
  shift_up = 16,
  shift_down = 17,
  shift_home = 18,
  shift_end = 19,
  f1 = 20,
  f2 = 21,
  f3 = 22,
  f4 = 23,
  f5 = 24,
  f6 = 25,
  f7 = 26,
  f8 = 27,
  f9 = 28,
  f10 = 29,
  f11 = 30,
  f12 = 31,
  page_up = 32,
  page_down = 33,
  home = 34,
  end = 35,
  backspace = 36,
  delete_ = 37,
  tab = 38,
  back_tab = 39,
  print_screen = 40,
  pause = 41,
  shift_print_screen = 42,
  shift_pause = 43,
  ctrl_print_screen = 44,
  ctrl_pause = 45,
  unrecognised = 46,
};

struct KeyEvent {
  KeyKind kind = KeyKind::unrecognised;
  uint8_t text[4] = {0, 0, 0, 0};  // char_: one input byte, or the UTF-8 of a reported code point
  uint8_t text_length = 0;
};

constexpr uint64_t key_buffer_size = 512;
// A control sequence longer than this is garbage: it is dropped through its final byte.
constexpr uint64_t key_sequence_limit = 64;

struct KeyDecoder {
  uint8_t buffer[key_buffer_size];
  uint64_t position = 0;        // first byte not yet decoded
  uint64_t length = 0;          // bytes held
  bool discarding = false;      // inside an overlong sequence: drop bytes through its final byte
  int64_t last_bytes_ns = 0;    // when feedKeyBytesAt last took bytes (monotonic clock)
};

// How long a sequence cut off at the end of what was read waits for the rest: a slow link may
// deliver an arrow key's Escape and "[A" tens of milliseconds apart.
constexpr int64_t key_sequence_wait_ns = 100000000;

// Room for new bytes; moves the undecoded bytes to the front first, so none is ever overwritten.
uint64_t keyDecoderRoom(KeyDecoder& decoder);
// Appends up to keyDecoderRoom bytes; returns how many were taken.
uint64_t feedKeyBytes(KeyDecoder& decoder, const uint8_t* bytes, uint64_t count);
// Decodes the next key into out and returns true, or returns false when nothing decodable is
// left. A sequence cut off at the end of the buffer waits for the rest, unless flush is set (no
// more bytes came): then it is taken as it stands, so a lone Escape byte is the Escape key.
bool decodeKey(KeyDecoder& decoder, bool flush, KeyEvent& out);
// Bytes held and not yet decoded.
inline uint64_t keyBytesPending(const KeyDecoder& d) { return d.length - d.position; }
// feedKeyBytes for bytes read at now_ns, on a monotonic clock.
uint64_t feedKeyBytesAt(KeyDecoder& decoder, const uint8_t* bytes, uint64_t count, int64_t now_ns);
// decodeKey that takes a cut-off sequence as it stands (a lone Escape as the Escape key) only once
// key_sequence_wait_ns have passed since bytes last came.
bool decodeKeyAt(KeyDecoder& decoder, int64_t now_ns, KeyEvent& out);
