#include "base/text_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace ravlo {
namespace {

using namespace std::string_literals;

TEST(TextBytesTest, LfWithoutCrAndTheLastDataByte) {
  struct Row {
    std::string bytes;
    int before;
    bool lfWithoutCr;
    int last;
  };
  const Row rows[] = {
      {"", -1, false, -1},
      {"ab\r\ncd\r\n", -1, false, '\n'},
      {"ab\ncd", -1, true, 'd'},
      {"\n", -1, true, '\n'},     // nothing before it
      {"\n", '\r', false, '\n'},  // the CR ended the block before
      {"\n", 'x', true, '\n'},
      {"a\r\0\0\nb"s, -1, false, 'b'},  // NULs are dropped
      {"a\n\0\0"s, -1, true, '\n'},     // ... also at the end
      {"\0\0\n"s, '\r', false, '\n'},
      {"a\r\n\x1a\nb", -1, false, '\n'},  // nothing from a byte 26 on is data
      {"\x1a\n", 'q', false, 'q'},
      {"a\n\r\n", -1, true, '\n'},  // the first LF has no CR before it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(HoldsLfWithoutCr(row.bytes.data(), row.bytes.size(), row.before), row.lfWithoutCr);
    EXPECT_EQ(LastDataByte(row.bytes.data(), row.bytes.size(), row.before), row.last);
  }
}

}  // namespace
}  // namespace ravlo
