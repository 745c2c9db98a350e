#include <string>

#include "editor/dialogs.h"
#include "editor/editor_screen.h"
#include "editor/key_input.h"
#include "formats/cp437.h"

namespace kivot::editor {

namespace {

constexpr Box kBox{10, 22, 16, 54};
constexpr int kQuestionRow = 12, kQuestionColumn = 24;
constexpr int kButtonRow = 14, kYesColumn = 29, kNoColumn = 40;
constexpr std::uint8_t kSelected = attr::kBlink | attr::kHighlight;
constexpr std::uint8_t kUnselected = colourCode(11, 1);

void drawButtons(TextScreen& screen, bool yes) {
  screen.writeAt(kButtonRow, kYesColumn, "  Yes  ", yes ? kSelected : kUnselected);
  screen.writeAt(kButtonRow, kYesColumn + 7, "▄   "_cp437, attr::kShadow);
  screen.writeAt(kButtonRow, kNoColumn, "  No   ", yes ? kUnselected : kSelected);
  screen.writeAt(kButtonRow, kNoColumn + 7, "▄"_cp437, attr::kShadow);
  screen.writeAt(kButtonRow + 1, kYesColumn + 1, "▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀"_cp437, attr::kShadow);
}

}  // namespace

std::string askYesNo(Platform& platform, std::string_view defaultAnswer, std::string_view question,
                     std::string_view title) {
  TextScreen& screen = platform.console.screen();
  drawBox(screen, kBox, title);
  screen.writeAt(kQuestionRow, kQuestionColumn, question, attr::kText);
  bool yes = defaultAnswer == "Yes";
  drawButtons(screen, yes);
  for (;;) {
    BiosKey k = waitForKey(platform);
    if (k.ch == key::kEnter) return yes ? "Yes" : "No";
    if (k.ch == key::kEsc) return std::string(defaultAnswer);
    if (isScan(k, scan::kLeft) || isScan(k, scan::kRight)) {
      yes = k.scan == scan::kLeft;
      drawButtons(screen, yes);
    }
  }
}

}  // namespace kivot::editor
