#include "logsearch/needle_scan.h"

#include <cstring>

#include "base/text_bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// glibc's header is written in C (_Bool), which clang does not take in C++.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define RAVLO_LIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#else
#define RAVLO_LIBC_CPU_FEATURES 0
#include <cpuid.h>
#endif
#define RAVLO_HAVE_AVX2_PATH 1
#else
#define RAVLO_HAVE_AVX2_PATH 0
#endif

namespace ravlo::logsearch {

namespace {

// How common a byte is in a log line, roughly: the higher, the fewer false candidates it gives.
int Rarity(unsigned char byte) {
  if (byte == ' ') return 0;
  if (byte >= 'a' && byte <= 'z') return 1;
  if (byte >= '0' && byte <= '9') return 2;
  if (byte == ',' || byte == '.' || byte == ':' || byte == '-' || byte == '/') return 2;
  if (byte >= 'A' && byte <= 'Z') return 3;
  return 4;
}

bool IsSpecial(unsigned char byte) {
  return byte == static_cast<unsigned char>(kNul) || byte == kEndOfData;
}

// The whole needle at `at`. Needles are short (a tag, a network name): a plain loop beats a call.
inline bool Matches(const char* at, const Needle& needle) {
  const char* text = needle.text.data();
  const std::size_t length = needle.text.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (at[i] != text[i]) return false;
  }
  return true;
}

// The pieces of the needles that start at `at` and lie wholly before `end`.
template <bool kTwo>
inline std::uint8_t PiecesAt(const char* data, std::size_t at, std::size_t end, const Needle& first,
                             const Needle* second) {
  std::uint8_t pieces = 0;
  if (data[at] == first.text[0] && at + first.text.size() <= end && Matches(data + at, first)) {
    pieces |= kFirstPiece;
  }
  if constexpr (kTwo) {
    if (data[at] == second->text[0] && at + second->text.size() <= end &&
        Matches(data + at, *second)) {
      pieces |= kSecondPiece;
    }
  }
  return pieces;
}

template <bool kTwo>
ScanBatch ScanPortable(const char* data, std::size_t from, std::size_t end, const Needle& first,
                       const Needle* second, std::uint32_t lastCr, PieceHit* out,
                       std::size_t capacity) {
  ScanBatch batch;
  std::size_t i = from;
  for (; i < end; ++i) {
    if (const std::uint8_t pieces = PiecesAt<kTwo>(data, i, end, first, second); pieces != 0) {
      if (batch.count == capacity) break;
      out[batch.count++] = {static_cast<std::uint32_t>(i), lastCr, pieces};
    }
    if (IsSpecial(static_cast<unsigned char>(data[i]))) batch.special = true;
    if (data[i] == kCr) lastCr = static_cast<std::uint32_t>(i);
  }
  batch.resume = i;
  batch.lastCr = lastCr;
  return batch;
}

std::size_t FindPortable(const char* data, std::size_t from, std::size_t end,
                         const Needle& needle) {
  const std::size_t length = needle.text.size();
  if (end - from < length) return end;
  const void* found = memmem(data + from, end - from, needle.text.data(), length);
  return found == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(found) - data);
}

#if RAVLO_HAVE_AVX2_PATH

__attribute__((target("avx2"))) inline std::uint64_t Mask64(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32);
}

// The candidates of a needle among the 32 bytes at `at`: its first and its last byte match,
// and for the scanned piece (the server tag, short and made of common bytes) its rarest byte
// too: in a log most near misses differ in one of them, and every candidate costs a branch the
// processor cannot predict. (A third byte for the other piece too would not leave the vector
// registers enough room: the loop would spill.)
struct NeedleBytes {
  __m256i first;
  __m256i rare;
  __m256i final;
  std::size_t probe;
  std::size_t last;
};

__attribute__((target("avx2"))) inline NeedleBytes SplatNeedle(const Needle& needle) {
  const std::size_t last = needle.text.size() - 1;
  return {_mm256_set1_epi8(needle.text[0]), _mm256_set1_epi8(needle.text[needle.probe]),
          _mm256_set1_epi8(needle.text[last]), needle.probe, last};
}

template <bool kRare>
__attribute__((target("avx2"))) inline __m256i Candidates(const char* at, __m256i bytes,
                                                          const NeedleBytes& needle) {
  const __m256i final = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + needle.last));
  __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, needle.first),
                                  _mm256_cmpeq_epi8(final, needle.final));
  if constexpr (kRare) {
    const __m256i rare = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + needle.probe));
    both = _mm256_and_si256(both, _mm256_cmpeq_epi8(rare, needle.rare));
  }
  return both;
}

constexpr std::size_t kNoStep = ~std::size_t{0};

// The last CR in the 64-byte step at `step`, which holds one; `before` when there is no step.
__attribute__((target("avx2"))) inline std::uint32_t LastCrOf(const char* data, std::size_t step,
                                                              std::uint32_t before) {
  if (step == kNoStep) return before;
  const __m256i cr = _mm256_set1_epi8(kCr);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + step));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + step + 32));
  const std::uint64_t crs = Mask64(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr));
  return static_cast<std::uint32_t>(step + 63 - static_cast<std::size_t>(__builtin_clzll(crs)));
}

// One pass over the block does every job: it picks the candidates of both needles, notes the
// last 64-byte step that holds a CR (the CR itself is looked for only when a hit or the caller
// needs it), and keeps the smallest of b and b ^ 26 over all bytes, which is 0 only when a byte
// 0 or 26 occurred.
template <bool kTwo>
__attribute__((target("avx2"))) ScanBatch ScanAvx2(const char* data, std::size_t from,
                                                   std::size_t end, const Needle& first,
                                                   const Needle* second, std::uint32_t lastCr,
                                                   PieceHit* out, std::size_t capacity) {
  ScanBatch batch;
  const NeedleBytes a = SplatNeedle(first);
  const NeedleBytes b = kTwo ? SplatNeedle(*second) : a;
  const std::size_t reach = a.last > b.last ? a.last : b.last;
  const __m256i cr = _mm256_set1_epi8(kCr);
  const __m256i endMark = _mm256_set1_epi8(static_cast<char>(kEndOfData));
  __m256i smallest = _mm256_set1_epi8(-1);
  std::size_t crStep = kNoStep;  // the last step that held a CR
  std::size_t i = from;
  // One bound for the loop; room in `out` is looked at only when a step has candidates.
  const std::size_t lastStep = end >= 64 + reach ? end - 64 - reach : 0;
  while (end >= 64 + reach && i <= lastStep) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    const __m256i c0 = Candidates<true>(data + i, a0, a);
    const __m256i c1 = Candidates<true>(data + i + 32, a1, a);
    __m256i any = _mm256_or_si256(c0, c1);
    __m256i d0 = c0;
    __m256i d1 = c1;
    if constexpr (kTwo) {
      d0 = Candidates<false>(data + i, a0, b);
      d1 = Candidates<false>(data + i + 32, a1, b);
      any = _mm256_or_si256(any, _mm256_or_si256(d0, d1));
    }
    const __m256i crs = _mm256_or_si256(_mm256_cmpeq_epi8(a0, cr), _mm256_cmpeq_epi8(a1, cr));
    if (__builtin_expect(!_mm256_testz_si256(any, any), 0)) {
      if (batch.count + 64 > capacity) break;  // this step is left for the next scan
      const std::uint64_t firstBits = Mask64(c0, c1);
      const std::uint64_t secondBits = kTwo ? Mask64(d0, d1) : 0;
      const std::uint64_t crBits = Mask64(_mm256_cmpeq_epi8(a0, cr), _mm256_cmpeq_epi8(a1, cr));
      std::uint64_t bits = firstBits | secondBits;
      while (bits != 0) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(bits));
        bits &= bits - 1;
        const std::size_t at = i + bit;
        std::uint8_t pieces = 0;
        if ((firstBits >> bit & 1) != 0 && Matches(data + at, first)) pieces |= kFirstPiece;
        if constexpr (kTwo) {
          if ((secondBits >> bit & 1) != 0 && Matches(data + at, *second)) pieces |= kSecondPiece;
        }
        if (pieces == 0) continue;
        const std::uint64_t below = crBits & ((std::uint64_t{1} << bit) - 1);
        const std::uint32_t crBefore =
            below != 0 ? static_cast<std::uint32_t>(
                             i + 63 - static_cast<std::size_t>(__builtin_clzll(below)))
                       : LastCrOf(data, crStep, lastCr);
        out[batch.count++] = {static_cast<std::uint32_t>(at), crBefore, pieces};
      }
    }
    crStep = _mm256_testz_si256(crs, crs) ? crStep : i;
    smallest = _mm256_min_epu8(smallest,
                               _mm256_min_epu8(_mm256_min_epu8(a0, _mm256_xor_si256(a0, endMark)),
                                               _mm256_min_epu8(a1, _mm256_xor_si256(a1, endMark))));
    i += 64;
  }
  batch.special = _mm256_movemask_epi8(_mm256_cmpeq_epi8(smallest, _mm256_setzero_si256())) != 0;
  const std::uint32_t crBeforeTail = LastCrOf(data, crStep, lastCr);
  if (end >= 64 + reach && i <= lastStep) {  // stopped for room in `out`
    batch.resume = i;
    batch.lastCr = crBeforeTail;
    return batch;
  }
  const ScanBatch tail = ScanPortable<kTwo>(data, i, end, first, second, crBeforeTail,
                                            out + batch.count, capacity - batch.count);
  batch.count += tail.count;
  batch.resume = tail.resume;
  batch.special = batch.special || tail.special;
  batch.lastCr = tail.lastCr;
  return batch;
}

__attribute__((target("avx2"))) std::size_t FindAvx2(const char* data, std::size_t from,
                                                     std::size_t end, const Needle& needle) {
  const std::size_t length = needle.text.size();
  const std::size_t probe = needle.probe;
  if (end - from < 32 + probe) {
    // Too short for one vector: compare the first byte along the range.
    for (std::size_t at = from; at + length <= end; ++at) {
      if (data[at] == needle.text[0] && Matches(data + at, needle)) return at;
    }
    return end;
  }
  const __m256i first = _mm256_set1_epi8(needle.text[0]);
  const __m256i second = _mm256_set1_epi8(needle.text[probe]);
  std::size_t i = from;
  for (;;) {
    // The last step is moved back to end exactly at `end`; positions already looked at are
    // masked off.
    std::uint32_t skip = 0;
    if (i + 32 + probe > end) {
      const std::size_t last = end - 32 - probe;
      skip = static_cast<std::uint32_t>(i - last);
      i = last;
    }
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + probe));
    std::uint32_t bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second))));
    bits = skip >= 32 ? 0 : bits & (~0u << skip);
    while (bits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
      bits &= bits - 1;
      if (at + length <= end && Matches(data + at, needle)) return at;
    }
    i += 32;
    if (i + probe >= end) return end;
  }
}

// The C library has already asked the processor at start-up: its answer costs nothing. Failing
// that, the processor is asked at the first scan, with the three questions needed. Never
// __builtin_cpu_supports: that links in a start-up routine which asks the processor about all
// its features in every run, and in a virtual machine each question is a trip to the host.
bool DetectAvx2() {
#if RAVLO_LIBC_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  // The system must save the vector registers (XCR0 bits 1 and 2).
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0;
#endif
}

bool HaveAvx2() {
  static const bool have = DetectAvx2();
  return have;
}

#endif

bool gVectorScans = true;

}  // namespace

void UseVectorScansForTesting(bool use) {
  gVectorScans = use;
}

Needle PrepareNeedle(std::string_view text) {
  Needle needle;
  needle.text = text;
  int best = -1;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const int rarity = Rarity(static_cast<unsigned char>(text[i]));
    if (rarity >= best) {
      best = rarity;
      needle.probe = i;
    }
  }
  return needle;
}

ScanBatch ScanForPieces(const char* data, std::size_t from, std::size_t end, const Needle& first,
                        const Needle* second, std::uint32_t lastCr, PieceHit* out,
                        std::size_t capacity) {
#if RAVLO_HAVE_AVX2_PATH
  if (gVectorScans && HaveAvx2()) {
    return second != nullptr
               ? ScanAvx2<true>(data, from, end, first, second, lastCr, out, capacity)
               : ScanAvx2<false>(data, from, end, first, second, lastCr, out, capacity);
  }
#endif
  return second != nullptr
             ? ScanPortable<true>(data, from, end, first, second, lastCr, out, capacity)
             : ScanPortable<false>(data, from, end, first, second, lastCr, out, capacity);
}

std::size_t FindNeedle(const char* data, std::size_t from, std::size_t end, const Needle& needle) {
  if (from >= end) return end;
#if RAVLO_HAVE_AVX2_PATH
  if (gVectorScans && HaveAvx2()) return FindAvx2(data, from, end, needle);
#endif
  return FindPortable(data, from, end, needle);
}

}  // namespace ravlo::logsearch
