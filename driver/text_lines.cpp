#include "driver/text_lines.h"

#include <cstdint>
#include <cstring>

#include "formats/byte_scan.h"

namespace kivot {

namespace {

// The first byte from p on that breaks the lines: a control character other than CR and LF, DEL,
// an LF without a CR in front or a CR without an LF behind. p[-1] must be there to read. Stretches
// of 32 bytes without any control character (most of a text) are passed with a cheaper test.
const char* firstBreak(const char* p, const char* end) {
  auto breaks = [](auto before, auto c) {
    return ((c < 32) & (c != '\r') & (c != '\n')) | (c == 127) | ((c == '\n') ^ (before == '\r'));
  };
  constexpr std::size_t kStep = 2 * sizeof(byte_scan::Block);
  for (; static_cast<std::size_t>(end - p) >= kStep; p += kStep) {
    byte_scan::Block a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + sizeof a, sizeof b);
    if (byte_scan::firstHit((a < 32) | (a == 127) | (b < 32) | (b == 127), p) == nullptr) continue;
    if (const char* found = byte_scan::firstMatchAfter(p, p + kStep, breaks); found != p + kStep) return found;
  }
  return byte_scan::firstMatchAfter(p, end, breaks);
}

}  // namespace

TextLines TextLines::longestStartOf(std::string_view bytes) {
  if (bytes.empty()) return {};
  const char* const start = bytes.data();
  const auto first = static_cast<std::uint8_t>(start[0]);  // it has no byte in front to look at
  if ((first < 32 && first != '\r') || first == 127) return {};
  const char* const broken = firstBreak(start + 1, start + bytes.size());
  const void* lastLineEnd = ::memrchr(start, '\n', static_cast<std::size_t>(broken - start));
  if (lastLineEnd == nullptr) return {};
  return TextLines(bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(lastLineEnd) - start) + 1));
}

}  // namespace kivot
