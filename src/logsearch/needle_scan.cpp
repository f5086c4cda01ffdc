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

ScanBatch ScanPortable(const char* data, std::size_t from, std::size_t end, const Needle& needle,
                       std::uint32_t* out, std::size_t capacity) {
  ScanBatch batch;
  const std::size_t length = needle.text.size();
  const char first = needle.text[0];
  std::size_t i = from;
  for (; i < end; ++i) {
    if (IsSpecial(static_cast<unsigned char>(data[i]))) batch.special = true;
    if (data[i] == first && i + length <= end && Matches(data + i, needle)) {
      if (batch.count == capacity) break;
      out[batch.count++] = static_cast<std::uint32_t>(i);
    }
  }
  batch.resume = i;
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

// One pass over the block does two jobs: it picks candidates by three bytes of the needle (the
// first, the rarest and the last: in a log most near misses differ in one of them, and every
// candidate costs a branch the processor cannot predict), and it keeps the smallest of b and
// b ^ 26 over all bytes, which is 0 only when a byte 0 or 26 occurred.
__attribute__((target("avx2"))) ScanBatch ScanAvx2(const char* data, std::size_t from,
                                                   std::size_t end, const Needle& needle,
                                                   std::uint32_t* out, std::size_t capacity) {
  ScanBatch batch;
  const std::size_t length = needle.text.size();
  const std::size_t probe = needle.probe;
  const std::size_t last = length - 1;  // at least `probe`
  const __m256i first = _mm256_set1_epi8(needle.text[0]);
  const __m256i second = _mm256_set1_epi8(needle.text[probe]);
  const __m256i final = _mm256_set1_epi8(needle.text[last]);
  const __m256i endMark = _mm256_set1_epi8(static_cast<char>(kEndOfData));
  __m256i smallest = _mm256_set1_epi8(-1);
  std::size_t i = from;
  // One bound for the loop; room in `out` is looked at only when a step has candidates.
  const std::size_t lastStep = end >= 64 + last ? end - 64 - last : 0;
  while (end >= 64 + last && i <= lastStep) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + probe));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + probe + 32));
    const __m256i e0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + last));
    const __m256i e1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + last + 32));
    const __m256i c0 = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(a0, first), _mm256_cmpeq_epi8(b0, second)),
        _mm256_cmpeq_epi8(e0, final));
    const __m256i c1 = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(a1, first), _mm256_cmpeq_epi8(b1, second)),
        _mm256_cmpeq_epi8(e1, final));
    const __m256i any = _mm256_or_si256(c0, c1);
    if (__builtin_expect(!_mm256_testz_si256(any, any), 0)) {
      if (batch.count + 64 > capacity) break;  // this step is left for the next scan
      std::uint64_t bits =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(c0)) |
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(c1))) << 32);
      while (bits != 0) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        if (Matches(data + at, needle)) out[batch.count++] = static_cast<std::uint32_t>(at);
      }
    }
    smallest = _mm256_min_epu8(smallest,
                               _mm256_min_epu8(_mm256_min_epu8(a0, _mm256_xor_si256(a0, endMark)),
                                               _mm256_min_epu8(a1, _mm256_xor_si256(a1, endMark))));
    i += 64;
  }
  batch.special = _mm256_movemask_epi8(_mm256_cmpeq_epi8(smallest, _mm256_setzero_si256())) != 0;
  if (i + 64 + last <= end) {  // stopped for room in `out`
    batch.resume = i;
    return batch;
  }
  ScanBatch tail = ScanPortable(data, i, end, needle, out + batch.count, capacity - batch.count);
  batch.count += tail.count;
  batch.resume = tail.resume;
  batch.special = batch.special || tail.special;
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

ScanBatch ScanForNeedle(const char* data, std::size_t from, std::size_t end, const Needle& needle,
                        std::uint32_t* out, std::size_t capacity) {
#if RAVLO_HAVE_AVX2_PATH
  if (gVectorScans && HaveAvx2()) return ScanAvx2(data, from, end, needle, out, capacity);
#endif
  return ScanPortable(data, from, end, needle, out, capacity);
}

std::size_t FindNeedle(const char* data, std::size_t from, std::size_t end, const Needle& needle) {
  if (from >= end) return end;
#if RAVLO_HAVE_AVX2_PATH
  if (gVectorScans && HaveAvx2()) return FindAvx2(data, from, end, needle);
#endif
  return FindPortable(data, from, end, needle);
}

}  // namespace ravlo::logsearch
