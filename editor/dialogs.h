#pragma once
// The three modal dialogs that do all of the editor's input. Each draws a framed box with a
// shadow over the menu screen, runs its own key loop and returns a text; only the colour picker
// puts back what it covered (the menu loop redraws everything after the other two).

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kivot::editor {

struct FieldRequest {
  std::string_view value;  // the current value
  std::string_view prompt;
  std::string_view title;
  int width = 1;          // the most characters the field holds, 1 to 70
  int largestNumber = 0;  // 0: any text; above 0: a number from 0 up to this
};

// The text field editor on row 14. Returns the edited text on Enter, the current value on Esc.
// A number field refuses (with the bell, showing the current value again) a text that is not a
// number of 0 or more, or a number above the largest.
std::string editField(Platform& platform, const FieldRequest& request);

// The 16 x 8 colour grid. value holds one byte, the colour code. Returns the chosen code as a
// one-character text on Enter, the value unchanged on Esc.
std::string pickColour(Platform& platform, std::string_view value, std::string_view title);

// Returns "Yes" or "No" as chosen with Enter, or the default answer itself on Esc. The selection
// starts on Yes only when the default is "Yes".
std::string askYesNo(Platform& platform, std::string_view defaultAnswer, std::string_view question,
                     std::string_view title);

}  // namespace kivot::editor
