#pragma once
// Where plain text lines break: the first byte that is a control character other than CR and LF,
// DEL, an LF without a CR in front or a CR without an LF behind. A long message's text spends
// most of its time on its way out here, so the bytes are looked at 64 a step, as bits; where the
// processor has them, 32 or 64 bytes an instruction (AVX2, AVX-512BW). The LFs in front of the
// break are counted on the way, so that nothing needs to look at the lines again to count them.

#include <cstddef>

namespace kivot::line_breaks {

// The first byte in [p, end) that breaks the lines, or end; lineEnds gets the LFs in front of it
// added. p[-1] must be there to read: a byte is judged with the one in front of it.
const char* firstBreak(const char* p, const char* end, std::size_t& lineEnds);

// The ways firstBreak has, for the tests: each gives the same answer.
using Scan = const char* (*)(const char* p, const char* end, std::size_t& lineEnds);
const char* firstBreakPortable(const char* p, const char* end, std::size_t& lineEnds);
// Null where the processor or the compiler lacks AVX2, AVX-512BW.
Scan avx2Scan();
Scan avx512Scan();

}  // namespace kivot::line_breaks
