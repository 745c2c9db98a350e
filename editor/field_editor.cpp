// The field lives in the cells of row 14: character i of the text is the cell in column i + 4 and
// the cells behind the text show "░". Every editing step rebuilds the text from those cells, and
// the result is read back from them.

#include <algorithm>
#include <string>

#include "editor/dialogs.h"
#include "editor/editor_screen.h"
#include "editor/key_input.h"
#include "editor/number_text.h"
#include "formats/cp437.h"
#include "formats/number_text.h"

namespace kivot::editor {

namespace {

constexpr Box kBox{10, 3, 16, 75};
constexpr int kPromptRow = 12, kPromptColumn = 5;
constexpr int kRow = 14, kFirst = 5;  // the field's row and first column
constexpr int kMaxWidth = 70;
const char kFill = "░"_cp437[0];

class FieldCells {
 public:
  FieldCells(TextScreen& screen, int width) : screen_(screen), width_(width) {}

  // Cells of columns from..to (inclusive).
  std::string read(int from, int to) const {
    std::string s;
    for (int col = from; col <= to; ++col) s.push_back(static_cast<char>(screen_.charAt(kRow, col)));
    return s;
  }
  void write(int col, std::string_view text) { screen_.writeAt(kRow, col, text, attr::kHighlight); }
  int last() const { return kFirst + width_ - 1; }

  // The whole field without the cell at col, closed up, with one fill cell behind.
  void removeCell(int col) {
    std::string s = read(kFirst, last());
    s.erase(static_cast<std::size_t>(col - kFirst), 1);
    write(kFirst, s + kFill);
  }

 private:
  TextScreen& screen_;
  int width_;
};

bool refused(const FieldRequest& request, std::string_view text) {
  if (request.largestNumber <= 0) return false;
  return !isUnsignedNumber(text) || leadingNumber(text) > request.largestNumber;
}

CursorShape shapeFor(bool insert) { return insert ? CursorShape::HalfBlock : CursorShape::Underline; }

}  // namespace

std::string editField(Platform& platform, const FieldRequest& request) {
  TextScreen& screen = platform.console.screen();
  HardwareCursor& cursor = screen.cursor();
  const int width = std::clamp(request.width, 1, kMaxWidth);
  const std::string current(request.value.substr(0, static_cast<std::size_t>(width)));
  FieldCells field(screen, width);
  bool insert = false;

  drawBox(screen, kBox, request.title);
  for (;;) {
    screen.writeAt(kPromptRow, kPromptColumn, request.prompt, attr::kText);
    field.write(kFirst, current + std::string(static_cast<std::size_t>(width) - current.size(), kFill));
    int length = static_cast<int>(current.size());
    // After a refusal the insert flag keeps its state, so the cursor shows that mode.
    cursor = {kRow, kFirst + length, true, shapeFor(insert)};

    bool entered = false;
    for (;;) {
      BiosKey k = waitForKey(platform);
      int& p = cursor.col;
      if (k.ch == key::kEnter || k.ch == key::kEsc) {
        entered = k.ch == key::kEnter;
        break;
      }
      if (k.ch == key::kBackspace || k.ch == key::kRubout) {
        if (p != kFirst) {
          field.removeCell(p - 1);
          --p;
          --length;
        }
      } else if (isExtended(k)) {
        switch (k.scan) {
          case scan::kDel:
            if (p < length + kFirst) {
              field.removeCell(p);
              --length;
            }
            break;
          case scan::kLeft:
            if (p != kFirst) --p;
            break;
          case scan::kRight:
            if (p < length + kFirst) ++p;
            break;
          case scan::kHome:
            p = kFirst;
            break;
          case scan::kEnd:
            p = length + kFirst;
            break;
          case scan::kIns:
            insert = !insert;
            cursor.shape = shapeFor(insert);
            break;
          default:
            break;
        }
      } else if (length < width && !isControlCode(k.ch)) {  // a full field takes no more, in either mode
        char c = static_cast<char>(k.ch);
        if (insert) {
          std::string s = field.read(kFirst, length + kFirst);
          s.insert(static_cast<std::size_t>(p - kFirst), 1, c);
          s.pop_back();
          field.write(kFirst, s);
          ++length;
        } else {
          if (p == length + kFirst) ++length;
          field.write(p, std::string_view(&c, 1));
        }
        ++p;
      }
    }

    cursor.visible = false;
    cursor.shape = CursorShape::Underline;
    std::string edited = field.read(kFirst, kFirst + length - 1);
    if (refused(request, edited)) {
      platform.console.bell();
      continue;
    }
    return entered ? edited : current;
  }
}

}  // namespace kivot::editor
