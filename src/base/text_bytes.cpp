#include "base/text_bytes.h"

#include <cstring>

namespace ravlo {

namespace {

// The data of [data, data + size): up to a byte 26.
std::size_t DataSize(const char* data, std::size_t size) {
  const void* mark = std::memchr(data, kEndOfData, size);
  return mark == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(mark) - data);
}

// The last byte of [data, data + size) other than a NUL, or `before`.
int LastNonNul(const char* data, std::size_t size, int before) {
  while (size > 0) {
    const unsigned char byte = static_cast<unsigned char>(data[--size]);
    if (byte != kNul) return byte;
  }
  return before;
}

}  // namespace

bool HoldsLfWithoutCr(const char* data, std::size_t size, int before) {
  size = DataSize(data, size);
  for (std::size_t at = 0; at < size;) {
    const void* found = std::memchr(data + at, kLf, size - at);
    if (found == nullptr) return false;
    const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    if (LastNonNul(data, lf, before) != kCr) return true;
    at = lf + 1;
  }
  return false;
}

int LastDataByte(const char* data, std::size_t size, int before) {
  return LastNonNul(data, DataSize(data, size), before);
}

}  // namespace ravlo
