#pragma once
// A CONFIG.RA for tests of the editor, unit and end to end.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivot::test {

// 6331 bytes with the three names at their offsets (length byte, text, blanks behind it), every
// other byte 0xEE so that a copy from the wrong place shows.
inline std::string configRa(std::string_view bbs, std::string_view sysop, std::string_view semaphore) {
  std::string ra(6331, '\xEE');
  auto put = [&ra](std::size_t offset, std::size_t width, std::string_view text) {
    ra[offset] = static_cast<char>(text.size());
    ra.replace(offset + 1, width, std::string(text) + std::string(width - text.size(), ' '));
  };
  put(1258, 30, bbs);
  put(1374, 35, sysop);
  put(3027, 60, semaphore);
  return ra;
}

}  // namespace kivot::test
