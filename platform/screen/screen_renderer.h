#pragma once
// Draws the text screen on a terminal: CP437 cells as UTF-8, attributes as SGR (16 colours, bit 7
// blink; on a monochrome display as an MDA shows them), and the hardware cursor last: position,
// visible or hidden, underline or half-block. Like termbox it keeps what the terminal shows (the
// front buffer) and writes only the cells that differ from it; the first render after construction
// or invalidate() draws every cell. Only the part of the page that fits the terminal is drawn.
// The renderer produces bytes; the console writes them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/screen/terminal_kind.h"
#include "platform/screen/text_screen.h"

namespace kivot {

class ScreenRenderer {
 public:
  explicit ScreenRenderer(TerminalKind kind = TerminalKind::Xterm, bool monochrome = false);

  // The terminal's size; a change redraws everything.
  void setTerminalSize(int rows, int cols);
  // A line (UTF-8, printable ASCII) kept on the terminal's last row in reverse video, below the
  // part of the page drawn above it; empty: none, the page uses every row. A change redraws
  // everything; the line goes with every whole draw.
  void setFootnote(std::string text);
  // The next render draws every cell and the cursor state, as on a terminal showing anything.
  void invalidate();
  // Appends what brings the terminal from what it showed after the last render to `screen`
  // (nothing when nothing changed).
  void render(const TextScreen& screen, std::string& out);

  // The SGR sequence that sets a PC attribute (the tests read the table through it).
  const std::string& attributeSequence(std::uint8_t attr) const { return sgr_[attr]; }

 private:
  // The rows and columns of the page that fit beside the footnote.
  void fitPage();
  void moveTo(int row, int col, std::string& out);
  void drawCell(const TextScreen& screen, int row, int col, std::string& out);
  bool cursorUpToDate(const HardwareCursor& c, int row, int col) const;

  TerminalKind kind_;
  std::array<std::string, 256> sgr_;
  std::array<std::uint16_t, kScreenRows * kScreenCols> front_{};  // character | attribute << 8
  bool valid_ = false;
  int terminalRows_ = kScreenRows, terminalCols_ = kScreenCols;
  std::string footnote_;
  int rows_ = kScreenRows, cols_ = kScreenCols;  // the part of the page that fits
  int termRow_ = 0, termCol_ = 0;                // where the terminal's cursor is; 0: unknown
  int pen_ = -1;                                 // the attribute set last; -1: unknown
  std::optional<bool> cursorShown_;
  std::optional<CursorShape> shape_;
};

}  // namespace kivot
