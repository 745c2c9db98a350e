#pragma once
// HEADER.ANS, the lines the door sends above the listing, from what a SysOp draws it with:
//  - UTF-8 text, from any editor: every character turned into its CP437 byte;
//  - ANSI art as the scene draws it, CP437 already (a file that is not UTF-8): taken as it is,
//    without the SAUCE record behind a Ctrl-Z.
// In both, {a;b;c} (digits and semicolons in braces) stands for the colour sequence ESC [a;b;c m,
// and every line ends with CR LF.

#include <string>
#include <string_view>
#include <vector>

#include "editor/text_line_error.h"
#include "formats/header_lines.h"

namespace kivot::editor {

inline constexpr int kHeaderLinesSent = static_cast<int>(kMaxHeaderLines);  // the door sends no more

struct HeaderText {
  std::string bytes;  // HEADER.ANS
  int lines = 0;
  bool wasUtf8 = false;            // false: taken as CP437 art
  std::vector<std::string> notes;  // for the SysOp: what was cut or will not be shown
};

// Throws TextLineError for a character without a CP437 form, and for a header without any line.
HeaderText headerFromText(std::string_view input);

}  // namespace kivot::editor
