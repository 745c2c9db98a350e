#include "driver/text_lines.h"

#include <cstdint>
#include <cstring>

#include "driver/line_breaks.h"

namespace kivot {

TextLines TextLines::longestStartOf(std::string_view bytes) {
  if (bytes.empty()) return {};
  const char* const start = bytes.data();
  const auto first = static_cast<std::uint8_t>(start[0]);  // it has no byte in front to look at
  if ((first < 32 && first != '\r') || first == 127) return {};
  // The first byte is no LF, and none lies behind the last line's end: the LFs in front of the
  // break are the lines'.
  std::size_t lineEnds = 0;
  const char* const broken = line_breaks::firstBreak(start + 1, start + bytes.size(), lineEnds);
  const void* lastLineEnd = ::memrchr(start, '\n', static_cast<std::size_t>(broken - start));
  if (lastLineEnd == nullptr) return {};
  return TextLines(bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(lastLineEnd) - start) + 1),
                   lineEnds);
}

}  // namespace kivot
