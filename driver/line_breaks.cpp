#include "driver/line_breaks.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "formats/byte_scan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define KIVOT_LINE_BREAKS_AVX2 1
#include <immintrin.h>
#endif

namespace kivot::line_breaks {

namespace {

// What breaks the lines, for a byte and the one in front of it: a control character other than
// CR and LF, DEL, an LF without a CR in front or a CR without an LF behind.
constexpr auto kBreaks = [](auto before, auto c) {
  return ((c < 32) & (c != '\r') & (c != '\n')) | (c == 127) | ((c == '\n') ^ (before == '\r'));
};

// 64 bytes as bits, one a byte: the control characters (DEL among them), the CRs, the LFs. The
// bytes that must be an LF are those behind a CR, so the LFs and those places differ exactly where
// a pairing is broken; crInFront carries a CR at a step's last byte into the next step.
std::uint64_t breaksOf(std::uint64_t control, std::uint64_t cr, std::uint64_t lf, std::uint64_t crInFront) {
  return (control & ~(cr | lf)) | (lf ^ ((cr << 1) | crInFront));
}

}  // namespace

const char* firstBreakPortable(const char* p, const char* end) {
  std::uint64_t crInFront = p[-1] == '\r';
  for (; end - p >= 64; p += 64) {
    const std::uint64_t cr = byte_scan::bitsOf64(p, [](auto c) { return c == '\r'; });
    const std::uint64_t breaks = breaksOf(byte_scan::bitsOf64(p, [](auto c) { return (c < 32) | (c == 127); }), cr,
                                          byte_scan::bitsOf64(p, [](auto c) { return c == '\n'; }), crInFront);
    if (breaks != 0) return p + std::countr_zero(breaks);
    crInFront = cr >> 63;
  }
  return byte_scan::firstMatchAfter(p, end, kBreaks);
}

#if KIVOT_LINE_BREAKS_AVX2
namespace {

// The same with 32 bytes an instruction.
__attribute__((target("avx2"))) const char* firstBreakAvx2(const char* p, const char* end) {
  const __m256i crs = _mm256_set1_epi8('\r'), lfs = _mm256_set1_epi8('\n'), dels = _mm256_set1_epi8(127),
                lastControls = _mm256_set1_epi8(31);
  std::uint64_t crInFront = p[-1] == '\r';
  for (; end - p >= 64; p += 64) {
    std::uint64_t control = 0, cr = 0, lf = 0;
    for (int half = 0; half < 2; ++half) {
      __m256i c;
      std::memcpy(&c, p + 32 * half, sizeof c);
      // Below 32 as unsigned bytes: the smaller of it and 31 is itself.
      const __m256i isControl =
          _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(c, lastControls), c), _mm256_cmpeq_epi8(c, dels));
      const int shift = 32 * half;
      control |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(isControl))) << shift;
      cr |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, crs))))
            << shift;
      lf |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, lfs))))
            << shift;
    }
    const std::uint64_t breaks = breaksOf(control, cr, lf, crInFront);
    if (breaks != 0) return p + std::countr_zero(breaks);
    crInFront = cr >> 63;
  }
  return byte_scan::firstMatchAfter(p, end, kBreaks);
}

}  // namespace
#endif

Scan avx2Scan() {
#if KIVOT_LINE_BREAKS_AVX2
  if (__builtin_cpu_supports("avx2")) return firstBreakAvx2;
#endif
  return nullptr;
}

const char* firstBreak(const char* p, const char* end) {
  if (Scan avx2 = avx2Scan()) return avx2(p, end);
  return firstBreakPortable(p, end);
}

}  // namespace kivot::line_breaks
