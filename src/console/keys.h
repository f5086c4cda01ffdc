// Decoding the bytes a terminal sends for one key press.
#pragma once

#include <cstddef>
#include <string_view>

namespace ravlo {

enum class KeyCode {
  Character,   // a character code page 437 holds; in Key::character
  Unstorable,  // a typed character that code page 437 cannot hold
  Enter,
  Tab,
  Backspace,
  Delete,
  Insert,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  CtrlLeft,
  CtrlRight,
  CtrlEnd,
  Esc,
  CtrlC,
  Suspend,   // Ctrl-Z: the job is stopped, as the terminal would stop it outside raw mode
  Function,  // F1 to F12 and beyond, with or without modifiers
  Other,     // any other control key or sequence (Page Up, Ctrl-A, Shift-Tab ...)
};

struct Key {
  KeyCode code = KeyCode::Other;
  char character = 0;  // code page 437 byte, for KeyCode::Character
};

enum class DecodeStatus {
  Complete,  // `key` is the key of the first `used` bytes
  Partial,   // the bytes may be the start of a longer sequence: wait for more
  NoMatch,   // the first byte starts no key (a stray UTF-8 byte): drop it
};

struct DecodedKey {
  DecodeStatus status = DecodeStatus::NoMatch;
  Key key;
  std::size_t used = 0;
};

// The first key in `bytes`. A lone Esc is Partial here, as are the first bytes of an escape
// sequence or of a UTF-8 character; the caller waits briefly for more bytes and then calls
// DecodeStalledKey.
DecodedKey DecodeKey(std::string_view bytes);

// The first key of bytes after which nothing more arrived in time: never Partial. A lone Esc
// (or an Esc that starts an unfinished sequence) is the Esc key by itself.
DecodedKey DecodeStalledKey(std::string_view bytes);

}  // namespace ravlo
