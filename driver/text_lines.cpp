#include "driver/text_lines.h"

#include <cstdint>
#include <cstring>

#include "formats/byte_scan.h"

namespace kivot {

// Up to the line of the first byte that breaks the lines: a control character other than CR and
// LF, DEL, an LF without a CR in front or a CR without an LF behind.
TextLines TextLines::longestStartOf(std::string_view bytes) {
  if (bytes.empty()) return {};
  const char* const start = bytes.data();
  const auto first = static_cast<std::uint8_t>(start[0]);  // it has no byte in front to look at
  if ((first < 32 && first != '\r') || first == 127) return {};
  const char* const broken = byte_scan::firstMatchAfter(start + 1, start + bytes.size(), [](auto before, auto c) {
    return ((c < 32) & (c != '\r') & (c != '\n')) | (c == 127) | ((c == '\n') ^ (before == '\r'));
  });
  const void* lastLineEnd = ::memrchr(start, '\n', static_cast<std::size_t>(broken - start));
  if (lastLineEnd == nullptr) return {};
  return TextLines(bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(lastLineEnd) - start) + 1));
}

}  // namespace kivot
