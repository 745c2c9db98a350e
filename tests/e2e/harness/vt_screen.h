#pragma once
// A screen as a terminal nobody here wrote (libvterm) shows it: what a caller's terminal or the
// SysOp's console displays after a stream of bytes. Rows and columns count from 1.

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace kivot::e2e {

struct VtCell {
  std::string text;   // UTF-8, a blank for an empty cell
  int attribute = 7;  // as a PC attribute: background x 16 + foreground, bit 7 blink
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class VtScreen {
 public:
  VtScreen(int rows, int cols);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  // Feeds terminal bytes (UTF-8 and escape sequences).
  void feed(std::string_view bytes);
  // Feeds CP437 bytes as a BBS terminal would take them: control bytes as they are, the rest
  // converted to UTF-8.
  void feedCp437(std::string_view bytes);
  // What the terminal answered to the bytes fed since the last call (a cursor position report).
  std::string takeAnswers();
  // The window resized: the cells that still fit keep what they show.
  void resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  VtCell cell(int row, int col) const;
  // The row as UTF-8, trailing blanks removed.
  std::string rowText(int row) const;
  // The whole screen, rows joined by newlines, trailing blanks removed.
  std::string text() const;
  bool contains(std::string_view utf8) const;
  int cursorRow() const;
  int cursorCol() const;
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }  // libvterm's VTERM_PROP_CURSORSHAPE value
  bool altScreen() const { return altScreen_; }
  // The window's title, as the last OSC 0 or 2 set it.
  const std::string& title() const { return title_; }

 private:
  static int onTermProp(int prop, void* value, void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  bool altScreen_ = false;
  std::string title_;
};

}  // namespace kivot::e2e
