#include "web/header_html.h"

#include <algorithm>
#include <cstdint>

#include "driver/emulation.h"
#include "driver/local_screen.h"
#include "formats/cp437.h"
#include "platform/screen/text_screen.h"

namespace kivot::web {

namespace {

constexpr std::uint8_t kPlainAttribute = 7;  // light grey on black: the page's own colours

std::uint8_t shownAttribute(std::uint8_t attr) { return static_cast<std::uint8_t>(attr & 0x7F); }

bool blankGlyph(std::uint8_t ch) { return ch == 0 || ch == ' ' || ch == 255; }

// A cell that shows nothing: a blank on the page's background.
bool emptyCell(std::uint8_t ch, std::uint8_t attr) { return blankGlyph(ch) && (attr & 0x70) == 0; }

// The box-drawing, block and shade characters, and the control codes' glyphs: art, not words.
bool artGlyph(std::uint8_t ch) {
  return ch < 0x20 || ch == 0x7F || (ch >= 0xB0 && ch <= 0xDF) || ch == 0xF9 || ch == 0xFA || ch == 0xFE;
}

// Letters and digits of ASCII and the code page's accented and Greek letters.
bool letterOrDigit(std::uint8_t ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
         (ch >= 0x80 && ch <= 0xA5) || (ch >= 0xE0 && ch <= 0xEE);
}

void appendEscapedGlyph(std::string& out, std::uint8_t ch) {
  switch (ch) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    default:
      appendUtf8(out, ch);
  }
}

std::string spanStart(std::uint8_t attr) {
  std::string out = "<span class=\"f" + std::to_string(attr & 0x0F);
  if (const int background = (attr >> 4) & 0x07; background != 0) out += " b" + std::to_string(background);
  return out + "\">";
}

bool showsSomething(const TextScreen& screen, int row) {
  for (int col = 1; col <= kScreenCols; ++col)
    if (!emptyCell(screen.charAt(row, col), screen.attrAt(row, col))) return true;
  return false;
}

// The rows the header wrote: up to the last that shows something, and at least up to the line
// its last line end left the cursor on (a blank line of the header counts).
int rowsWritten(const TextScreen& screen, int cursorRow, int cursorCol) {
  const int lineEndRow = cursorRow - (cursorCol == 1 ? 1 : 0);
  for (int row = LocalScreen::kBottom; row > lineEndRow; --row)
    if (showsSomething(screen, row)) return row;
  return lineEndRow;
}

// Returns how wide the row is.
int appendRowHtml(std::string& out, const TextScreen& screen, int row) {
  int end = kScreenCols;
  while (end > 0 && emptyCell(screen.charAt(row, end), screen.attrAt(row, end))) --end;
  std::uint8_t open = kPlainAttribute;
  for (int col = 1; col <= end; ++col) {
    const std::uint8_t ch = screen.charAt(row, col);
    std::uint8_t attr = shownAttribute(screen.attrAt(row, col));
    // A blank's foreground shows nothing: it keeps the run it stands in when its background does.
    if (blankGlyph(ch) && (attr & 0x70) == (open & 0x70)) attr = open;
    if (attr != open) {
      if (open != kPlainAttribute) out += "</span>";
      if (attr != kPlainAttribute) out += spanStart(attr);
      open = attr;
    }
    appendEscapedGlyph(out, ch);
  }
  if (open != kPlainAttribute) out += "</span>";
  out += '\n';
  return end;
}

// The row's words: runs of glyphs between blanks, without the art at their ends, that hold a
// letter or a digit.
void appendRowWords(std::string& out, const TextScreen& screen, int row) {
  int col = 1;
  while (col <= kScreenCols) {
    while (col <= kScreenCols && blankGlyph(screen.charAt(row, col))) ++col;
    int first = col;
    while (col <= kScreenCols && !blankGlyph(screen.charAt(row, col))) ++col;
    int last = col - 1;
    while (first <= last && artGlyph(screen.charAt(row, first))) ++first;
    while (last >= first && artGlyph(screen.charAt(row, last))) --last;
    bool hasLetter = false;
    for (int c = first; c <= last; ++c) hasLetter = hasLetter || letterOrDigit(screen.charAt(row, c));
    if (!hasLetter) continue;
    if (!out.empty()) out += ' ';
    for (int c = first; c <= last; ++c) appendUtf8(out, screen.charAt(row, c));
  }
}

}  // namespace

std::string escapeHtml(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

HeaderHtml headerHtml(const std::vector<std::string>& lines) {
  TextScreen screen;
  LocalScreen emulator(screen);
  emulator.initialise(false, false, LocalScreen::kBottom);
  emulator.showText(codesOf(Emulation::Ansi).clearScreen);
  for (const std::string& line : lines) {
    emulator.showText(line);
    emulator.showText("\r\n");
  }
  HeaderHtml html;
  html.rows = rowsWritten(screen, emulator.row(), emulator.col());
  std::string words;
  for (int row = 1; row <= html.rows; ++row) {
    html.columns = std::max(html.columns, appendRowHtml(html.pre, screen, row));
    appendRowWords(words, screen, row);
  }
  html.text = std::move(words);
  return html;
}

}  // namespace kivot::web
