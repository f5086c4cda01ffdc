// Terminals differ in what they send for the editing keys, so the known sequences of xterm,
// tmux/screen, rxvt and the Linux console stand in one table; well-formed escape sequences that
// are not in it are still taken whole, so they never leave stray characters in the line.
#include "console/keys.h"

#include <array>

#include "platform/host_codepage.h"

namespace ravlo {

namespace {

struct Sequence {
  std::string_view bytes;
  KeyCode code;
};

constexpr std::array kSequences = {
    // Cursor keys, normal and keypad-transmit forms.
    Sequence{"\x1b[A", KeyCode::Up},
    Sequence{"\x1b[B", KeyCode::Down},
    Sequence{"\x1b[C", KeyCode::Right},
    Sequence{"\x1b[D", KeyCode::Left},
    Sequence{"\x1bOA", KeyCode::Up},
    Sequence{"\x1bOB", KeyCode::Down},
    Sequence{"\x1bOC", KeyCode::Right},
    Sequence{"\x1bOD", KeyCode::Left},
    // Home and End: xterm, keypad mode, tmux/screen and the Linux console, rxvt.
    Sequence{"\x1b[H", KeyCode::Home},
    Sequence{"\x1b[F", KeyCode::End},
    Sequence{"\x1bOH", KeyCode::Home},
    Sequence{"\x1bOF", KeyCode::End},
    Sequence{"\x1b[1~", KeyCode::Home},
    Sequence{"\x1b[4~", KeyCode::End},
    Sequence{"\x1b[7~", KeyCode::Home},
    Sequence{"\x1b[8~", KeyCode::End},
    Sequence{"\x1b[2~", KeyCode::Insert},
    Sequence{"\x1b[3~", KeyCode::Delete},
    // Ctrl with Left, Right and End: xterm and tmux, older xterm, rxvt.
    Sequence{"\x1b[1;5D", KeyCode::CtrlLeft},
    Sequence{"\x1b[1;5C", KeyCode::CtrlRight},
    Sequence{"\x1b[1;5F", KeyCode::CtrlEnd},
    Sequence{"\x1b[5D", KeyCode::CtrlLeft},
    Sequence{"\x1b[5C", KeyCode::CtrlRight},
    Sequence{"\x1b[5F", KeyCode::CtrlEnd},
    Sequence{"\x1bOd", KeyCode::CtrlLeft},
    Sequence{"\x1bOc", KeyCode::CtrlRight},
    Sequence{"\x1b[8^", KeyCode::CtrlEnd},
    Sequence{"\x1b[4^", KeyCode::CtrlEnd},
    // The keypad's Enter in keypad-transmit mode.
    Sequence{"\x1bOM", KeyCode::Enter},
    // Function keys: F1-F4 of xterm, F1-F5 of the Linux console; the numbered ones are below.
    Sequence{"\x1bOP", KeyCode::Function},
    Sequence{"\x1bOQ", KeyCode::Function},
    Sequence{"\x1bOR", KeyCode::Function},
    Sequence{"\x1bOS", KeyCode::Function},
    Sequence{"\x1b[[A", KeyCode::Function},
    Sequence{"\x1b[[B", KeyCode::Function},
    Sequence{"\x1b[[C", KeyCode::Function},
    Sequence{"\x1b[[D", KeyCode::Function},
    Sequence{"\x1b[[E", KeyCode::Function},
};

// Numbers of "ESC [ n ~" that are function keys (F1 to F20 across terminals).
bool IsFunctionKeyNumber(int n) {
  return (n >= 11 && n <= 15) || (n >= 17 && n <= 21) || (n >= 23 && n <= 26) || n == 28 ||
         n == 29 || (n >= 31 && n <= 34);
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

DecodedKey Complete(KeyCode code, std::size_t used, char character = 0) {
  return {DecodeStatus::Complete, Key{code, character}, used};
}

DecodedKey Partial() {
  return {DecodeStatus::Partial, Key{}, 0};
}

// A control sequence not in the table: ESC [ parameters intermediates final.
DecodedKey DecodeOtherCsi(std::string_view bytes) {
  std::size_t i = 2;
  int firstNumber = 0;
  bool inFirstNumber = true;
  bool hasParameters = false;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x30 && c <= 0x3F) {
      hasParameters = true;
      if (c >= '0' && c <= '9' && inFirstNumber) {
        firstNumber = std::min(firstNumber * 10 + (c - '0'), 1000);
      } else {
        inFirstNumber = false;
      }
      ++i;
    } else if (c >= 0x20 && c <= 0x2F) {
      inFirstNumber = false;
      ++i;
    } else if (c >= 0x40 && c <= 0x7E) {
      if (c == '~' && IsFunctionKeyNumber(firstNumber)) return Complete(KeyCode::Function, i + 1);
      if (c >= 'P' && c <= 'S' && hasParameters) return Complete(KeyCode::Function, i + 1);
      return Complete(KeyCode::Other, i + 1);
    } else {
      // Broken off by a byte that cannot belong to it: drop what came so far.
      return Complete(KeyCode::Other, i);
    }
  }
  return Partial();
}

DecodedKey DecodeEscape(std::string_view bytes) {
  // Longest complete table sequence first; then wait while a longer one may still come.
  std::size_t best = 0;
  KeyCode bestCode = KeyCode::Other;
  bool longerPossible = false;
  for (const Sequence& s : kSequences) {
    if (StartsWith(bytes, s.bytes)) {
      if (s.bytes.size() > best) {
        best = s.bytes.size();
        bestCode = s.code;
      }
    } else if (StartsWith(s.bytes, bytes)) {
      longerPossible = true;
    }
  }
  if (longerPossible) return Partial();
  if (best > 0) return Complete(bestCode, best);
  if (bytes.size() < 2) return Partial();
  if (bytes[1] == '[') {
    // The Linux console's "ESC [ [ x" family: one byte after the second bracket.
    if (bytes.size() >= 3 && bytes[2] == '[') {
      return bytes.size() >= 4 ? Complete(KeyCode::Other, 4) : Partial();
    }
    return DecodeOtherCsi(bytes);
  }
  if (bytes[1] == 'O') {
    if (bytes.size() < 3) return Partial();
    unsigned char c = static_cast<unsigned char>(bytes[2]);
    if (c >= 0x20 && c <= 0x7E) return Complete(KeyCode::Other, 3);
  }
  // Esc followed by something that starts no sequence: the Esc key by itself.
  return Complete(KeyCode::Esc, 1);
}

// Number of bytes of the UTF-8 character that begins with `lead`, 0 when it begins none.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

DecodedKey DecodeUtf8(std::string_view bytes) {
  unsigned char lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = Utf8Length(lead);
  if (length == 0) return {DecodeStatus::NoMatch, Key{}, 1};
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return Partial();
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if ((c & 0xC0) != 0x80) return {DecodeStatus::NoMatch, Key{}, 1};
    cp = cp << 6 | (c & 0x3F);
  }
  // Over-long forms and surrogates are no characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    return {DecodeStatus::NoMatch, Key{}, 1};
  }
  char byte = 0;
  if (!Cp437FromCodePoint(cp, byte)) return Complete(KeyCode::Unstorable, length);
  return Complete(KeyCode::Character, length, byte);
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes) {
  if (bytes.empty()) return Partial();
  unsigned char c = static_cast<unsigned char>(bytes[0]);
  switch (c) {
    case 0x1B:
      return DecodeEscape(bytes);
    case 0x0D:
      // A terminal that sends CR LF for Enter gives one Enter, not a second, empty answer.
      return Complete(KeyCode::Enter, bytes.size() >= 2 && bytes[1] == 0x0A ? 2 : 1);
    case 0x0A:
      return Complete(KeyCode::Enter, 1);
    case 0x09:
      return Complete(KeyCode::Tab, 1);
    case 0x7F:
    case 0x08:
      return Complete(KeyCode::Backspace, 1);
    case 0x03:
      return Complete(KeyCode::CtrlC, 1);
    case 0x1A:
      return Complete(KeyCode::Suspend, 1);
    default:
      break;
  }
  if (c < 0x20) return Complete(KeyCode::Other, 1);
  if (c < 0x80) return Complete(KeyCode::Character, 1, static_cast<char>(c));
  return DecodeUtf8(bytes);
}

DecodedKey DecodeStalledKey(std::string_view bytes) {
  DecodedKey key = DecodeKey(bytes);
  if (key.status != DecodeStatus::Partial) return key;
  if (bytes.empty()) return {DecodeStatus::NoMatch, Key{}, 0};
  if (bytes[0] == '\x1b') return Complete(KeyCode::Esc, 1);
  return {DecodeStatus::NoMatch, Key{}, 1};  // an unfinished UTF-8 character
}

}  // namespace ravlo
