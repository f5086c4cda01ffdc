#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravlo {
namespace {

struct KeyCase {
  std::string bytes;
  KeyCode code;
  std::size_t used;
  char character = 0;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << "bytes:";
  for (unsigned char b : c.bytes) *os << ' ' << std::hex << static_cast<int>(b);
}

class CompleteKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CompleteKeys, DecodeToTheirKey) {
  const KeyCase& c = GetParam();
  DecodedKey got = DecodeKey(c.bytes);
  ASSERT_EQ(got.status, DecodeStatus::Complete);
  EXPECT_EQ(got.key.code, c.code);
  EXPECT_EQ(got.used, c.used);
  if (c.code == KeyCode::Character) {
    EXPECT_EQ(got.key.character, c.character);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CompleteKeys,
    ::testing::Values(
        // Plain bytes.
        KeyCase{"a", KeyCode::Character, 1, 'a'}, KeyCase{" ", KeyCode::Character, 1, ' '},
        KeyCase{"~", KeyCode::Character, 1, '~'}, KeyCase{"\r", KeyCode::Enter, 1},
        KeyCase{"\n", KeyCode::Enter, 1}, KeyCase{"\r\n", KeyCode::Enter, 2},
        KeyCase{"\r\r", KeyCode::Enter, 1}, KeyCase{"\t", KeyCode::Tab, 1},
        KeyCase{"\x7f", KeyCode::Backspace, 1}, KeyCase{"\x08", KeyCode::Backspace, 1},
        KeyCase{"\x03", KeyCode::CtrlC, 1}, KeyCase{"\x01", KeyCode::Other, 1},
        KeyCase{"\x1a", KeyCode::Suspend, 1},
        // Cursor keys in both modes.
        KeyCase{"\x1b[A", KeyCode::Up, 3}, KeyCase{"\x1b[B", KeyCode::Down, 3},
        KeyCase{"\x1b[C", KeyCode::Right, 3}, KeyCase{"\x1b[D", KeyCode::Left, 3},
        KeyCase{"\x1bOA", KeyCode::Up, 3}, KeyCase{"\x1bOD", KeyCode::Left, 3},
        KeyCase{"\x1bOC", KeyCode::Right, 3},
        // Home and End as xterm, keypad mode, tmux and rxvt send them.
        KeyCase{"\x1b[H", KeyCode::Home, 3}, KeyCase{"\x1b[F", KeyCode::End, 3},
        KeyCase{"\x1bOH", KeyCode::Home, 3}, KeyCase{"\x1bOF", KeyCode::End, 3},
        KeyCase{"\x1b[1~", KeyCode::Home, 4}, KeyCase{"\x1b[4~", KeyCode::End, 4},
        KeyCase{"\x1b[7~", KeyCode::Home, 4}, KeyCase{"\x1b[8~", KeyCode::End, 4},
        KeyCase{"\x1b[2~", KeyCode::Insert, 4}, KeyCase{"\x1b[3~", KeyCode::Delete, 4},
        // Ctrl variants.
        KeyCase{"\x1b[1;5D", KeyCode::CtrlLeft, 6}, KeyCase{"\x1b[1;5C", KeyCode::CtrlRight, 6},
        KeyCase{"\x1b[1;5F", KeyCode::CtrlEnd, 6}, KeyCase{"\x1b[5D", KeyCode::CtrlLeft, 4},
        KeyCase{"\x1b[5C", KeyCode::CtrlRight, 4}, KeyCase{"\x1bOd", KeyCode::CtrlLeft, 3},
        KeyCase{"\x1b[8^", KeyCode::CtrlEnd, 4},
        // Function keys of xterm, rxvt and the Linux console, also with modifiers.
        KeyCase{"\x1bOP", KeyCode::Function, 3}, KeyCase{"\x1bOS", KeyCode::Function, 3},
        KeyCase{"\x1b[11~", KeyCode::Function, 5}, KeyCase{"\x1b[15~", KeyCode::Function, 5},
        KeyCase{"\x1b[17~", KeyCode::Function, 5}, KeyCase{"\x1b[21~", KeyCode::Function, 5},
        KeyCase{"\x1b[24~", KeyCode::Function, 5}, KeyCase{"\x1b[15;5~", KeyCode::Function, 7},
        KeyCase{"\x1b[1;2P", KeyCode::Function, 6}, KeyCase{"\x1b[[A", KeyCode::Function, 4},
        KeyCase{"\x1b[[E", KeyCode::Function, 4},
        // Sequences that are no editing key are taken whole, never as typed characters.
        KeyCase{"\x1b[5~", KeyCode::Other, 4}, KeyCase{"\x1b[6~", KeyCode::Other, 4},
        KeyCase{"\x1b[Z", KeyCode::Other, 3}, KeyCase{"\x1b[1;3D", KeyCode::Other, 6},
        KeyCase{"\x1b[1;5A", KeyCode::Other, 6}, KeyCase{"\x1b[3;5~", KeyCode::Other, 6},
        KeyCase{"\x1bOx", KeyCode::Other, 3}, KeyCase{"\x1b[[Z", KeyCode::Other, 4},
        // Intermediate bytes (0x20 to 0x2F) belong to the sequence, and end its first number.
        KeyCase{"\x1b[1/A", KeyCode::Other, 5}, KeyCase{"\x1b[2 q", KeyCode::Other, 5},
        KeyCase{"\x1b[1/5~", KeyCode::Other, 6},
        // Esc followed by what starts no sequence is the Esc key by itself.
        KeyCase{"\x1bx", KeyCode::Esc, 1}, KeyCase{"\x1b\x1b[A", KeyCode::Esc, 1},
        // Only the first key is taken; the rest waits for the next call.
        KeyCase{"\x1b[Dab", KeyCode::Left, 3}, KeyCase{"ab", KeyCode::Character, 1, 'a'},
        // Typed UTF-8 comes back as the code page 437 byte of the same character.
        KeyCase{"\xc3\xa9", KeyCode::Character, 2, '\x82'},      // e acute
        KeyCase{"\xc3\x87", KeyCode::Character, 2, '\x80'},      // C cedilla
        KeyCase{"\xe2\x94\x80", KeyCode::Character, 3, '\xc4'},  // box line
        KeyCase{"\xe2\x95\xa1", KeyCode::Character, 3, '\xb5'},  // box join
        KeyCase{"\xc2\xa0", KeyCode::Character, 2, '\xff'},      // no-break space
        KeyCase{"\xe2\x82\xac", KeyCode::Unstorable, 3},         // euro sign
        KeyCase{"\xf0\x9f\x98\x80", KeyCode::Unstorable, 4},     // emoji
        KeyCase{"\xc3\xa9x", KeyCode::Character, 2, '\x82'}));

TEST(DecodeKey, WaitsForTheRestOfASequence) {
  for (std::string bytes : {"", "\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1b[2",
                            "\x1b[15", "\x1b[15;5", "\x1b[[", "\xc3", "\xe2\x94", "\xf0\x9f\x98"}) {
    EXPECT_EQ(DecodeKey(bytes).status, DecodeStatus::Partial) << bytes.size();
  }
}

TEST(DecodeKey, StrayBytesMatchNoKey) {
  for (std::string bytes :
       {"\x80", "\xbf", "\xc0\x80", "\xc3x", "\xff", "\xed\xa0\x80", "\xe0\x80\x80"}) {
    DecodedKey got = DecodeKey(bytes);
    EXPECT_EQ(got.status, DecodeStatus::NoMatch) << bytes.size();
    EXPECT_EQ(got.used, 1u);
  }
}

TEST(DecodeStalledKey, TakesALoneEscAsTheEscKey) {
  struct Case {
    std::string bytes;
    DecodeStatus status;
    KeyCode code;
    std::size_t used;
  };
  for (const Case& c : std::vector<Case>{
           {"\x1b", DecodeStatus::Complete, KeyCode::Esc, 1},
           {"\x1b[", DecodeStatus::Complete, KeyCode::Esc, 1},
           {"\x1b[1;5", DecodeStatus::Complete, KeyCode::Esc, 1},
           {"\x1bO", DecodeStatus::Complete, KeyCode::Esc, 1},
           // A complete key is not affected by the wait.
           {"\x1b[D", DecodeStatus::Complete, KeyCode::Left, 3},
           {"a", DecodeStatus::Complete, KeyCode::Character, 1},
           // An unfinished UTF-8 character is dropped a byte at a time.
           {"\xe2\x94", DecodeStatus::NoMatch, KeyCode::Other, 1},
       }) {
    DecodedKey got = DecodeStalledKey(c.bytes);
    EXPECT_EQ(got.status, c.status) << c.bytes.size();
    if (c.status == DecodeStatus::Complete) {
      EXPECT_EQ(got.key.code, c.code) << c.bytes.size();
    }
    EXPECT_EQ(got.used, c.used) << c.bytes.size();
  }
}

}  // namespace
}  // namespace ravlo
