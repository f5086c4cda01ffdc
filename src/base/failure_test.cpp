/*
 * Tests the two texts a failure is shown with: the message of a code and the address made from a
 * source location. The messages are compared row by row, and the addresses are checked for form,
 * for differing between call sites and for repeating at the same one.
 */
#include "base/failure.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace ravlo {
namespace {

TEST(FailureMessage, FixedTexts) {
  const struct {
    int code;
    std::string message;
  } cases[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {63, "Unprintable error"},
      {255, "Unprintable error"},
      {-5, "Unprintable error"},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureMessage(c.code), c.message) << c.code;
}

// The default argument is evaluated where Here() is called, so the result holds the caller's line
// and not this one.
std::source_location Here(std::source_location where = std::source_location::current()) {
  return where;
}

TEST(FailureAddress, FormAndDistinctCallSites) {
  // Keep each call on a line of its own, as the count of three addresses rests on the lines being
  // different.
  const std::source_location first = Here();
  const std::source_location second = Here();
  const std::source_location third = Here();
  const std::source_location sites[] = {first, second, third};
  std::set<std::string> addresses;
  for (const auto& site : sites) {
    const std::string address = FailureAddress(site);
    // Four hexadecimal digits, a colon and four more make 9, as in 01AF:0C20; lower-case digits
    // are refused below.
    ASSERT_EQ(address.size(), 9u) << address;
    for (std::size_t i = 0; i < address.size(); ++i) {
      if (i == 4) {
        EXPECT_EQ(address[i], ':');
      } else {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(address[i])) ||
                    (address[i] >= 'A' && address[i] <= 'F'))
            << address;
      }
    }
    addresses.insert(address);
  }
  // Same file, three lines: three addresses; the same call site gives the same one again.
  EXPECT_EQ(addresses.size(), 3u);
  EXPECT_EQ(std::string(FailureAddress(sites[0])), std::string(FailureAddress(sites[0])));
}

}  // namespace
}  // namespace ravlo
