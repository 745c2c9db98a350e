// The status bar below the text window: written straight into the local screen, never sent to
// the caller, and never past column 80 or outside the page.

#include <algorithm>

#include "driver/driver_state.h"
#include "formats/cp437.h"

namespace kivot {

void Driver::writeStatus(std::string_view text, int row, int col) {
  if (row < 1 || row > kScreenRows || col > kScreenCols) return;
  col = std::max(col, 1);
  text = text.substr(0, static_cast<std::size_t>(kScreenCols - col + 1));
  writeAt(platform_.console.screen(), text, row, col, num(entry::kStatusColour) & 0xFF);
}

void Driver::statusRedraw() {
  if (num(entry::kStatusBarOn) == 0) return;
  clearStatusBar();
  writeStatus(str(text::kUserName), kScreenRows, 2);
  writeStatus(str(state_->localMode ? text::kLocalModeText : text::kConnection), kScreenRows,
              num(entry::kConnectionColumn));
  const int windowBottom = num(entry::kWindowBottom);
  if (windowBottom < 24) writeStatus(str(text::kTitle), windowBottom + 1, 1);
  timeCheck();
}

void Driver::clearStatusBar() {
  if (num(entry::kStatusBarOn) == 0) return;
  const std::string blanks(kScreenCols, ' ');
  for (int row = num(entry::kWindowBottom) + 1; row <= kScreenRows; ++row) writeStatus(blanks, row, 1);
}

void Driver::statusMessage(std::string_view text) {
  writeStatus(std::string(kScreenCols, ' '), kScreenRows, 1);
  writeStatus(text, kScreenRows, (kScreenCols - static_cast<int>(text.size())) / 2);
  // Most status messages come just before the call ends and say why: they outlast the screen.
  platform_.console.lastingNote(text);
  platform_.console.present();
}

void Driver::noteLastWords(std::string_view callerText) {
  std::string words;
  for (std::size_t i = 0; i < callerText.size(); ++i) {
    if (callerText[i] == '\x1b' && i + 1 < callerText.size() && callerText[i + 1] == '[') {
      // A colour sequence, up to and with its final byte.
      for (i += 2; i < callerText.size() && (callerText[i] < 0x40 || callerText[i] > 0x7E); ++i) {
      }
    } else if (!isControlCode(callerText[i])) {
      words += callerText[i];
    }
  }
  platform_.console.lastingNote(words);
}

}  // namespace kivot
