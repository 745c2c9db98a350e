#include "formats/visible_controls.h"

#include <gtest/gtest.h>

namespace kivot {
namespace {

TEST(VisibleControls, ShowsEveryControlInCaretNotationAndLeavesTheRest) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"Ann Smith", "Ann Smith"},
      {"\x1b]52;c;aGk=\x07", "^[]52;c;aGk=^G"},
      {"a\r\nb\tc\vd", "a^M^Jb^Ic^Kd"},
      {std::string_view("\0\x1f\x7f", 3), "^@^_^?"},
      {"^[ stays", "^[ stays"},
      {"\x80\xe9\xff", "\x80\xe9\xff"},  // CP437 letters and UTF-8 bytes are no controls
  };
  for (const Case& c : cases) EXPECT_EQ(visibleControls(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace kivot
