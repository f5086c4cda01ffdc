// Fast substring scans over a block of bytes, for searching large files line by line without
// building every line as a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ravlo::logsearch {

// A non-empty needle prepared for scanning: candidates are the positions where its first byte
// and one rarer byte further on both match, and only those are compared in full.
struct Needle {
  std::string_view text;
  std::size_t probe = 0;  // offset of the second byte compared, 0 for a one-byte needle
};

Needle PrepareNeedle(std::string_view text);

// An occurrence of one piece or both found by ScanForPieces.
struct PieceHit {
  std::uint32_t at = 0;      // where it starts
  std::uint32_t lastCr = 0;  // the last CR before it in the data, kNoCr when none
  std::uint8_t pieces = 0;   // kFirstPiece, kSecondPiece or both
};

inline constexpr std::uint32_t kNoCr = 0xFFFFFFFFu;
inline constexpr std::uint8_t kFirstPiece = 1;
inline constexpr std::uint8_t kSecondPiece = 2;

// What a scan of [from, end) found.
struct ScanBatch {
  std::size_t count = 0;         // hits written to the output
  std::size_t resume = 0;        // where the next scan of the same block continues
  bool special = false;          // a byte 0 or 26 lies in [from, resume)
  std::uint32_t lastCr = kNoCr;  // the last CR before `resume`
};

// One pass over [from, end) that finds, in increasing order, the occurrences of the first
// needle and of the second one (null: none) that start there and lie wholly before `end`, each
// with the last CR before it, and notes whether a byte 0 or 26 lies in the part scanned, so
// that the caller can clean the block before it trusts what it found. `lastCr` is the last CR
// before `from`. Stops early, at a position still to be scanned, when fewer than 64 places are
// left in `out` (so `capacity` must be at least 64).
ScanBatch ScanForPieces(const char* data, std::size_t from, std::size_t end, const Needle& first,
                        const Needle* second, std::uint32_t lastCr, PieceHit* out,
                        std::size_t capacity);

// The first occurrence of the needle wholly inside [from, end), or `end` when there is none.
std::size_t FindNeedle(const char* data, std::size_t from, std::size_t end, const Needle& needle);

// Tests run the portable scans too, on machines whose processor has the vector ones.
void UseVectorScansForTesting(bool use);

}  // namespace ravlo::logsearch
