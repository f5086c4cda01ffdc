// The byte-by-byte line search: the same answer as SearchLines, kept simple on purpose.
#pragma once

#include <cstddef>
#include <string_view>

#include "logsearch/line_search.h"

namespace ravlo::logsearch {

// Bytes the byte-by-byte search reads at a time.
inline constexpr std::size_t kReferenceBlockSize = 4096;

// SearchLines byte by byte: used for pieces that hold a CR or an LF, and as an independent
// reference in tests.
SearchEnd SearchLinesByteByByte(ByteSource& source, std::string_view first, std::string_view second,
                                std::size_t blockSize = kReferenceBlockSize,
                                FirstLineWatch* watch = nullptr);

}  // namespace ravlo::logsearch
