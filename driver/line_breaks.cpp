#include "driver/line_breaks.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "formats/byte_scan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define KIVOT_LINE_BREAKS_AVX2 1  // and AVX-512BW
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

// The bytes of a step of 64 that a mask marks in front of its first break (breaks: not 0).
int inFrontOf(std::uint64_t marked, std::uint64_t breaks) {
  return std::popcount(marked & ((std::uint64_t{1} << std::countr_zero(breaks)) - 1));
}

// The last bytes, fewer than a step, one at a time.
const char* firstBreakOfRest(const char* p, const char* end, std::size_t& lineEnds) {
  for (; p < end; ++p) {
    const auto c = static_cast<std::uint8_t>(*p);
    if (kBreaks(static_cast<std::uint8_t>(p[-1]), c)) return p;
    lineEnds += c == '\n';
  }
  return end;
}

}  // namespace

const char* firstBreakPortable(const char* p, const char* end, std::size_t& lineEnds) {
  std::uint64_t crInFront = p[-1] == '\r';
  for (; end - p >= 64; p += 64) {
    const std::uint64_t cr = byte_scan::bitsOf64(p, [](auto c) { return c == '\r'; });
    const std::uint64_t lf = byte_scan::bitsOf64(p, [](auto c) { return c == '\n'; });
    const std::uint64_t breaks =
        breaksOf(byte_scan::bitsOf64(p, [](auto c) { return (c < 32) | (c == 127); }), cr, lf, crInFront);
    if (breaks != 0) {
      lineEnds += static_cast<std::size_t>(inFrontOf(lf, breaks));
      return p + std::countr_zero(breaks);
    }
    lineEnds += static_cast<std::size_t>(std::popcount(lf));
    crInFront = cr >> 63;
  }
  return firstBreakOfRest(p, end, lineEnds);
}

#if KIVOT_LINE_BREAKS_AVX2
namespace {

// The rule on 32 bytes at once, each beside the byte in front of it (read from one byte
// earlier): a byte of `breaks` is all ones where the lines break, of `lf` where an LF is.
struct Step32 {
  __m256i breaks, lf;
};

__attribute__((target("avx2"))) inline Step32 stepOf32(const char* p) {
  const __m256i crs = _mm256_set1_epi8('\r'), lfs = _mm256_set1_epi8('\n'), dels = _mm256_set1_epi8(127),
                lastControls = _mm256_set1_epi8(31);
  __m256i c, before;
  std::memcpy(&c, p, sizeof c);
  std::memcpy(&before, p - 1, sizeof before);
  const __m256i lf = _mm256_cmpeq_epi8(c, lfs);
  // Below 32 as unsigned bytes: the smaller of it and 31 is itself.
  const __m256i control =
      _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(c, lastControls), c), _mm256_cmpeq_epi8(c, dels));
  const __m256i lineEnd = _mm256_or_si256(_mm256_cmpeq_epi8(c, crs), lf);
  return {_mm256_or_si256(_mm256_andnot_si256(lineEnd, control), _mm256_xor_si256(lf, _mm256_cmpeq_epi8(before, crs))),
          lf};
}

__attribute__((target("avx2"))) inline std::uint64_t bitsOf(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// The same rule, 32 bytes an instruction and every byte judged in the vector registers: the bits
// of the breaks are taken out only for a step of 64 bytes where the lines break.
__attribute__((target("avx2,popcnt"))) const char* firstBreakAvx2(const char* p, const char* end,
                                                                  std::size_t& lineEnds) {
  for (; end - p >= 64; p += 64) {
    const Step32 low = stepOf32(p), high = stepOf32(p + 32);
    const std::uint64_t lf = bitsOf(low.lf, high.lf);
    const __m256i any = _mm256_or_si256(low.breaks, high.breaks);
    if (!_mm256_testz_si256(any, any)) {
      const std::uint64_t breaks = bitsOf(low.breaks, high.breaks);
      lineEnds += static_cast<std::size_t>(inFrontOf(lf, breaks));
      return p + std::countr_zero(breaks);
    }
    lineEnds += static_cast<std::size_t>(std::popcount(lf));
  }
  return firstBreakOfRest(p, end, lineEnds);
}

// The same 64 bytes an instruction, each test's answer a mask register of one bit a byte.
__attribute__((target("avx512bw,popcnt"))) const char* firstBreakAvx512(const char* p, const char* end,
                                                                        std::size_t& lineEnds) {
  const __m512i crs = _mm512_set1_epi8('\r'), lfs = _mm512_set1_epi8('\n'), dels = _mm512_set1_epi8(127),
                blanks = _mm512_set1_epi8(' ');
  for (; end - p >= 64; p += 64) {
    const __m512i c = _mm512_loadu_si512(p), before = _mm512_loadu_si512(p - 1);
    const __mmask64 lf = _mm512_cmpeq_epi8_mask(c, lfs);
    const __mmask64 lineEnd = _mm512_cmpeq_epi8_mask(c, crs) | lf;
    const __mmask64 control = _mm512_cmplt_epu8_mask(c, blanks) | _mm512_cmpeq_epi8_mask(c, dels);
    const __mmask64 breaks = (control & ~lineEnd) | (lf ^ _mm512_cmpeq_epi8_mask(before, crs));
    if (breaks != 0) {
      lineEnds += static_cast<std::size_t>(inFrontOf(lf, breaks));
      return p + std::countr_zero(static_cast<std::uint64_t>(breaks));
    }
    lineEnds += static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(lf)));
  }
  return firstBreakOfRest(p, end, lineEnds);
}

}  // namespace
#endif

Scan avx512Scan() {
#if KIVOT_LINE_BREAKS_AVX2
  if (__builtin_cpu_supports("avx512bw")) return firstBreakAvx512;
#endif
  return nullptr;
}

Scan avx2Scan() {
#if KIVOT_LINE_BREAKS_AVX2
  if (__builtin_cpu_supports("avx2")) return firstBreakAvx2;
#endif
  return nullptr;
}

const char* firstBreak(const char* p, const char* end, std::size_t& lineEnds) {
  // Asked once: the processor does not change.
  static const Scan chosen = [] {
    if (Scan wide = avx512Scan()) return wide;
    if (Scan avx2 = avx2Scan()) return avx2;
    return &firstBreakPortable;
  }();
  return chosen(p, end, lineEnds);
}

}  // namespace kivot::line_breaks
