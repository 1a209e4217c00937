/*
 * Turns the bytes held in a KeyDecoder into key events, one per call of decodeKey. decodeKey
 * starts at position and hands the rest of the buffer to decodeAt, which picks a decoder by the
 * first bytes: singleByte for anything but Escape, controlSequence for Escape '[', and a small
 * table for Escape 'O'. Each returns a Decoded, which is a Step and a byte count. decodeKey
 * advances by the count and loops past silent and discarded input. It stops at an incomplete
 * sequence, which stays in the buffer until more bytes come or flush is set. feedKeyBytes compacts
 * the buffer before it appends, and the At variants turn the time since bytes last came into
 * flush.
 */
#include "player/key_decoder.h"

#include <cstring>

namespace {

// decodeKey returns only on event and incomplete; silent and discard make it go on with the next
// byte, and discard also sets the decoder's discarding flag.
enum class Step : uint8_t {
  event,       // consumed bytes give an event
  silent,      // consumed bytes give nothing (mouse report, reply, key release)
  incomplete,  // the sequence goes on past the end of the buffer
  discard,     // an overlong sequence: drop through its final byte
};

// consumed counts bytes from the decoder's position and is 0 for incomplete; event is filled only
// for Step::event.
struct Decoded {
  Step step = Step::silent;
  uint64_t consumed = 0;
  KeyEvent event;
};

Decoded eventOf(KeyKind kind, uint64_t consumed) {
  Decoded d;
  d.step = Step::event;
  d.consumed = consumed;
  d.event.kind = kind;
  return d;
}

Decoded silentOf(uint64_t consumed) {
  Decoded d;
  d.step = Step::silent;
  d.consumed = consumed;
  return d;
}

// UTF-8 of a code point, 1 to 4 bytes by its range: 0xE9 gives 0xC3 0xA9. progressiveKey passes
// only Unicode scalars, so the lead byte of the 4-byte form stays at most 0xF4.
Decoded charOf(uint32_t code, uint64_t consumed) {
  Decoded d = eventOf(KeyKind::char_, consumed);
  uint8_t* t = d.event.text;
  if (code < 0x80) {
    t[0] = uint8_t(code);
    d.event.text_length = 1;
  } else if (code < 0x800) {
    t[0] = uint8_t(0xC0 | (code >> 6));
    t[1] = uint8_t(0x80 | (code & 0x3F));
    d.event.text_length = 2;
  } else if (code < 0x10000) {
    t[0] = uint8_t(0xE0 | (code >> 12));
    t[1] = uint8_t(0x80 | ((code >> 6) & 0x3F));
    t[2] = uint8_t(0x80 | (code & 0x3F));
    d.event.text_length = 3;
  } else {
    t[0] = uint8_t(0xF0 | (code >> 18));
    t[1] = uint8_t(0x80 | ((code >> 12) & 0x3F));
    t[2] = uint8_t(0x80 | ((code >> 6) & 0x3F));
    t[3] = uint8_t(0x80 | (code & 0x3F));
    d.event.text_length = 4;
  }
  return d;
}

// Bytes not listed, among them other control bytes and bytes of 0x80 and up, come out as char_
// holding that single byte.
Decoded singleByte(uint8_t b) {
  switch (b) {
    case 3: return eventOf(KeyKind::ctrl_c, 1);
    case 8:
    case 127: return eventOf(KeyKind::backspace, 1);
    case 9: return eventOf(KeyKind::tab, 1);
    case 10:
    case 13: return eventOf(KeyKind::enter, 1);
    case 27: return eventOf(KeyKind::escape, 1);
    default: {
      Decoded d = eventOf(KeyKind::char_, 1);
      d.event.text[0] = b;  // the byte itself, also one byte of a multi-byte character
      d.event.text_length = 1;
      return d;
    }
  }
}

// One number of a parameter string: absent (empty), a value, or not a number.
struct Field {
  // present is set by any byte of the field. numeric starts true and stays so only while every
  // byte is a digit and the value fits in 32 bits, so an empty field ends up not numeric.
  bool present = false;
  bool numeric = false;
  uint32_t value = 0;
};

// The parameters "key[:alternates][;modifiers[:event type]]" of a report.
struct Params {
  bool any = false;      // there were parameter bytes at all
  bool overflow = false;
  Field key;             // field 0, first part
  Field modifiers;       // field 1, first part
  Field event_type;      // field 1, second part
};

// Splits on ';' into fields and on ':' into parts, with a ';' taken as read past the end so that
// the last field is stored too. Only three slots are kept: "97;5:3" gives key 97, modifiers 5 and
// event_type 3, and later fields are read and dropped.
Params parseParams(const uint8_t* p, uint64_t n) {
  Params out;
  out.any = n > 0;
  uint64_t field = 0, part = 0;
  Field current;
  auto store = [&](uint64_t f, uint64_t s, const Field& v) {
    if (f == 0 && s == 0) out.key = v;
    if (f == 1 && s == 0) out.modifiers = v;
    if (f == 1 && s == 1) out.event_type = v;
  };
  current.numeric = true;
  for (uint64_t i = 0; i <= n; ++i) {
    const uint8_t b = i < n ? p[i] : ';';
    if (b == ';' || b == ':') {
      // A separator with nothing before it stores an absent, non-numeric field.
      if (!current.present) current.numeric = false;
      store(field, part, current);
      current = Field{};
      current.numeric = true;
      if (b == ';') {
        ++field;
        part = 0;
      } else {
        ++part;
      }
      continue;
    }
    current.present = true;
    if (b < '0' || b > '9') {
      current.numeric = false;
      continue;
    }
    // After a non-digit the field stays non-numeric, so its later digits are not added.
    if (!current.numeric) continue;
    uint32_t v = 0;
    // A value past 4294967295 marks the whole report as overflow, which controlSequence turns into
    // unrecognised.
    if (__builtin_mul_overflow(current.value, 10u, &v) ||
        __builtin_add_overflow(v, uint32_t(b - '0'), &v)) {
      out.overflow = true;
      current.numeric = false;
      continue;
    }
    current.value = v;
  }
  return out;
}

// These are bits of the reported modifier value minus one: 5 gives 4, which is ctrl, and 6 gives
// 5, which is shift and ctrl.
constexpr uint32_t mod_shift = 1, mod_alt = 2, mod_ctrl = 4;

uint32_t modifierBits(const Params& ps) {
  // An absent or non-numeric modifier counts as 1, meaning no bits, and 0 gives 0 rather than
  // wrapping round.
  const uint32_t m = ps.modifiers.numeric ? ps.modifiers.value : 1;
  return m == 0 ? 0 : m - 1;
}

// Repeats and releases (event types 2 and 3) of the progressive protocol are not presses.
bool isPress(const Params& ps) {
  // An absent or non-numeric event type counts as a press, as do 0 and 1.
  return !ps.event_type.numeric || ps.event_type.value <= 1;
}

// Key numbers not listed give unrecognised; modifiers are not looked at.
KeyKind tildeKind(uint32_t code) {
  switch (code) {
    case 3: return KeyKind::delete_;
    case 5: return KeyKind::page_up;
    case 6: return KeyKind::page_down;
    case 15: return KeyKind::f5;
    case 17: return KeyKind::f6;
    case 18: return KeyKind::f7;
    case 19: return KeyKind::f8;
    case 20: return KeyKind::f9;
    case 21: return KeyKind::f10;
    case 23: return KeyKind::f11;
    case 24: return KeyKind::f12;
    default: return KeyKind::unrecognised;
  }
}

// Any final byte other than A, B, C, D or F gives the home column; callers pass only those and H.
// Ctrl wins over shift: ESC [1;6A, with modifier bits 5, is ctrl_up, and alt alone leaves the
// plain key.
KeyKind cursorKind(uint8_t final_byte, uint32_t mods) {
  int i = 0;
  switch (final_byte) {
    case 'A': i = 0; break;
    case 'B': i = 1; break;
    case 'C': i = 2; break;
    case 'D': i = 3; break;
    case 'F': i = 4; break;
    default: i = 5; break;  // 'H'
  }
  static constexpr KeyKind plain[6] = {KeyKind::up,    KeyKind::down, KeyKind::right,
                                       KeyKind::left,  KeyKind::end,  KeyKind::home};
  static constexpr KeyKind ctrl[6] = {KeyKind::ctrl_up,   KeyKind::ctrl_down, KeyKind::ctrl_right,
                                      KeyKind::ctrl_left, KeyKind::ctrl_end,  KeyKind::ctrl_home};
  static constexpr KeyKind shift[6] = {KeyKind::shift_up,   KeyKind::shift_down,
                                       KeyKind::shift_right, KeyKind::shift_left,
                                       KeyKind::shift_end,  KeyKind::shift_home};
  if (mods & mod_ctrl) return ctrl[i];
  if (mods & mod_shift) return shift[i];
  return plain[i];
}

// Codes in the switch are mapped first, with shift or ctrl choosing a variant. Otherwise ctrl with
// 'c' or 'C' is ctrl_c. Any other code is text only when it is at least 32, a Unicode scalar
// outside the private-use range, and held with neither alt nor ctrl; shift alone is allowed.
// Everything else is unrecognised.
Decoded progressiveKey(const Params& ps, uint64_t consumed) {
  const uint32_t code = ps.key.value;
  const uint32_t mods = modifierBits(ps);
  switch (code) {
    case 8:
    case 127: return eventOf(KeyKind::backspace, consumed);
    case 9: return eventOf(mods & mod_shift ? KeyKind::back_tab : KeyKind::tab, consumed);
    case 10:
    case 13: return eventOf(KeyKind::enter, consumed);
    case 27: return eventOf(KeyKind::escape, consumed);
    case 57361:
      if (mods & mod_shift) return eventOf(KeyKind::shift_print_screen, consumed);
      if (mods & mod_ctrl) return eventOf(KeyKind::ctrl_print_screen, consumed);
      return eventOf(KeyKind::print_screen, consumed);
    case 57362:
      if (mods & mod_shift) return eventOf(KeyKind::shift_pause, consumed);
      if (mods & mod_ctrl) return eventOf(KeyKind::ctrl_pause, consumed);
      return eventOf(KeyKind::pause, consumed);
    default: break;
  }
  if ((mods & mod_ctrl) && (code == 'c' || code == 'C')) return eventOf(KeyKind::ctrl_c, consumed);
  const bool private_use = code >= 0xE000 && code <= 0xF8FF;
  const bool scalar = code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000);
  if (code >= 32 && !private_use && scalar && !(mods & (mod_alt | mod_ctrl)))
    return charOf(code, consumed);
  return eventOf(KeyKind::unrecognised, consumed);
}

// p[0] = ESC, p[1] = '['.
Decoded controlSequence(const uint8_t* p, uint64_t r, bool flush) {
  // The layout is ESC '[', one optional private marker from '<' to '?', parameter bytes 0x30 to
  // 0x3F, intermediate bytes 0x20 to 0x2F, then one final byte 0x40 to 0x7E.
  uint64_t i = 2;
  uint8_t private_marker = 0;
  if (i < r && p[i] >= '<' && p[i] <= '?') private_marker = p[i++];
  const uint64_t param_start = i;
  while (i < r && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
  const uint64_t param_end = i;
  while (i < r && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
  const bool intermediates = i > param_end;
  // There is no final byte yet. A run that already reaches key_sequence_limit is dropped as it
  // stands, and discard mode drops the rest as it arrives. A shorter one waits, or under flush
  // goes out as one unrecognised event of all r bytes.
  if (i >= r) {
    if (i >= key_sequence_limit) {
      Decoded d;
      d.step = Step::discard;
      d.consumed = i;
      return d;
    }
    if (!flush) return Decoded{Step::incomplete, 0, {}};
    return eventOf(KeyKind::unrecognised, r);
  }
  const uint8_t final_byte = p[i];
  if (final_byte < 0x40 || final_byte > 0x7E) {
    // Broken off by a byte that cannot end it: drop what came so far, decode that byte anew.
    return eventOf(KeyKind::unrecognised, i);
  }
  const uint64_t consumed = i + 1;
  // Dropped whole even when it came in one read, as it is when a read ends inside it.
  if (consumed > key_sequence_limit) return silentOf(consumed);
  // Reports of the terminal (mouse, answers to the keyboard and device queries) are no keys.
  if (private_marker != 0) return silentOf(consumed);
  if (intermediates) return eventOf(KeyKind::unrecognised, consumed);

  const Params ps = parseParams(p + param_start, param_end - param_start);
  // Only 'M' with no parameter bytes is the legacy mouse report; under flush, one cut short drops
  // every byte held.
  if (final_byte == 'M' && !ps.any) {
    // Legacy mouse report: three raw bytes follow.
    if (r < consumed + 3) return flush ? silentOf(r) : Decoded{Step::incomplete, 0, {}};
    return silentOf(consumed + 3);
  }
  if (ps.overflow) return eventOf(KeyKind::unrecognised, consumed);
  // Cursor and F1 to F4 reports with parameters take the form 1;modifiers: ESC [1;5C is
  // ctrl_right, ESC [C is plain right, and ESC [2C is unrecognised.
  const bool key_is_one = ps.key.numeric && ps.key.value == 1;
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'F':
    case 'H':
      if (ps.any && !key_is_one) return eventOf(KeyKind::unrecognised, consumed);
      if (!isPress(ps)) return silentOf(consumed);
      return eventOf(cursorKind(final_byte, modifierBits(ps)), consumed);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      if (ps.any && !key_is_one) return eventOf(KeyKind::unrecognised, consumed);
      if (!isPress(ps)) return silentOf(consumed);
      // This relies on f1 to f4 being consecutive in KeyKind: 'R' gives f1 + 2, which is f3.
      return eventOf(KeyKind(uint8_t(KeyKind::f1) + (final_byte - 'P')), consumed);
    // Back-tab, whatever the parameters or event type.
    case 'Z':
      return eventOf(KeyKind::back_tab, consumed);
    // Modifiers are ignored here: ESC [5;5~ is page_up.
    case '~':
      if (!ps.key.numeric) return eventOf(KeyKind::unrecognised, consumed);
      if (!isPress(ps)) return silentOf(consumed);
      return eventOf(tildeKind(ps.key.value), consumed);
    case 'u':
      if (!ps.key.numeric) return eventOf(KeyKind::unrecognised, consumed);
      if (!isPress(ps)) return silentOf(consumed);
      return progressiveKey(ps, consumed);
    default:
      return eventOf(KeyKind::unrecognised, consumed);
  }
}

// decodeKey calls this with r at least 1. A second Escape makes the first one the Escape key
// alone, consuming 1 byte, so the second starts the next decode.
Decoded decodeAt(const uint8_t* p, uint64_t r, bool flush) {
  if (p[0] != 27) return singleByte(p[0]);
  if (r == 1) return flush ? eventOf(KeyKind::escape, 1) : Decoded{Step::incomplete, 0, {}};
  const uint8_t b = p[1];
  if (b == 27) return eventOf(KeyKind::escape, 1);
  if (b == '[') return controlSequence(p, r, flush);
  if (b == 'O') {
    if (r == 2) return flush ? eventOf(KeyKind::unrecognised, 2) : Decoded{Step::incomplete, 0, {}};
    const uint8_t c = p[2];
    // A byte after ESC 'O' that cannot be printed drops only ESC 'O'; that byte is decoded anew.
    if (c < 0x20 || c > 0x7E) return eventOf(KeyKind::unrecognised, 2);
    switch (c) {
      case 'P': return eventOf(KeyKind::f1, 3);
      case 'Q': return eventOf(KeyKind::f2, 3);
      case 'R': return eventOf(KeyKind::f3, 3);
      case 'S': return eventOf(KeyKind::f4, 3);
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'F':
      case 'H': return eventOf(cursorKind(c, 0), 3);
      default: return eventOf(KeyKind::unrecognised, 3);
    }
  }
  // Escape then another byte at once is that key with alt held; it does nothing here.
  return eventOf(KeyKind::unrecognised, 2);
}

}  // namespace

// For example, length 10 and position 7 move the 3 undecoded bytes to the front, giving length 3
// and room 509.
uint64_t keyDecoderRoom(KeyDecoder& d) {
  if (d.position > 0) {
    const uint64_t left = d.length - d.position;
    std::memmove(d.buffer, d.buffer + d.position, left);
    d.position = 0;
    d.length = left;
  }
  return key_buffer_size - d.length;
}

// Bytes past the room are not taken; the caller feeds them again once decoding frees space.
uint64_t feedKeyBytes(KeyDecoder& d, const uint8_t* bytes, uint64_t count) {
  const uint64_t room = keyDecoderRoom(d);
  const uint64_t n = count < room ? count : room;
  std::memcpy(d.buffer + d.length, bytes, n);
  d.length += n;
  return n;
}

bool decodeKey(KeyDecoder& d, bool flush, KeyEvent& out) {
  for (;;) {
    // Everything is decoded, so the buffer is reset to empty and the next feed starts at its
    // front.
    if (d.position >= d.length) {
      d.position = d.length = 0;
      return false;
    }
    const uint8_t* p = d.buffer + d.position;
    const uint64_t r = d.length - d.position;
    // Parameter and intermediate bytes are dropped. The first other byte ends the discard; it is
    // dropped too when it is a final byte, and otherwise decoded anew.
    if (d.discarding) {
      const uint8_t b = p[0];
      if (b >= 0x20 && b <= 0x3F) {
        ++d.position;
      } else {
        d.discarding = false;
        if (b >= 0x40 && b <= 0x7E) ++d.position;
      }
      continue;
    }
    const Decoded x = decodeAt(p, r, flush);
    // position stays at the start of the cut sequence, so the bytes fed next join it.
    if (x.step == Step::incomplete) return false;
    d.position += x.consumed;
    if (x.step == Step::discard) d.discarding = true;
    if (x.step == Step::event) {
      out = x.event;
      return true;
    }
  }
}

uint64_t feedKeyBytesAt(KeyDecoder& d, const uint8_t* bytes, uint64_t count, int64_t now_ns) {
  // A read of no bytes does not restart the wait, so a cut sequence is flushed
  // key_sequence_wait_ns after bytes last came.
  if (count > 0) d.last_bytes_ns = now_ns;
  return feedKeyBytes(d, bytes, count);
}

bool decodeKeyAt(KeyDecoder& d, int64_t now_ns, KeyEvent& out) {
  // For example, with bytes last fed at 0 ns, a call at 99 ms waits, and one at 100 ms takes the
  // cut sequence as it stands.
  return decodeKey(d, now_ns - d.last_bytes_ns >= key_sequence_wait_ns, out);
}
