#pragma once
// The local screen's terminal emulator: interprets what is sent to the caller (plain text, ANSI
// colour and cursor sequences, ANSI music, AVATAR codes) and writes it straight into the text
// screen, inside the window of rows 1 to 23; rows 24 and 25 belong to the status bar. All parser
// state lives in the object, so a sequence split across two texts acts as if sent in one.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/text_screen.h"

namespace kivot {

class LocalScreen {
 public:
  explicit LocalScreen(TextScreen& screen);

  // Initial values: attribute 7, cursor and saved cursor at 1,1, parser idle. avatar: characters
  // 22 and 25 are interpreted; monochrome: ANSI colour numbers are ignored; defaultScrollCount:
  // the lines of an AVATAR scroll that names 0.
  void initialise(bool avatar, bool monochrome, int defaultScrollCount);
  void setAvatar(bool on);

  // Interprets the bytes, then moves the hardware cursor to the emulator's cursor.
  void showText(std::string_view text);

  std::uint8_t attribute() const;
  void setAttribute(std::uint8_t attr);
  int row() const;
  int col() const;
  // Moves the emulator's cursor (and the hardware cursor), clamped to the window.
  void setCursor(int row, int col);
  // Blanks the window in the current attribute and homes the cursor.
  void clearWindow();

  TextScreen& screen();

  // Private state is the implementer's.
 private:
  TextScreen& screen_;
};

}  // namespace kivot
