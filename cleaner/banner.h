#pragma once
// The five lines nodewash starts with: the word KIVOT in block letters of small dots, each row
// with a line of text behind it in its own colour.

#include <array>
#include <string_view>

namespace kivot::cleaner {

struct BannerLine {
  std::string_view block;  // 37 columns of CP437: the drawing (35 wide) and two blanks
  int colour;
  std::string_view text;
};

inline constexpr std::size_t kBannerBlockWidth = 37;

const std::array<BannerLine, 5>& bannerLines();

}  // namespace kivot::cleaner
