// Output to the caller and the local screen. The caller gets every byte first; the local screen
// then interprets the same bytes, so its attribute and cursor describe the caller's screen too.

#include "driver/driver_state.h"
#include "formats/colour.h"

namespace kivot {

namespace {

constexpr int kAnsiForeground = 30, kAnsiBackground = 40;

// ESC [ base + n m for the low three bits of a PC colour (blue 1, red 4; ANSI has them the other
// way round).
std::string ansiColour(int base, int pcColour) {
  return "\x1b[" + std::to_string(base + ansiColourIndex(pcColour)) + "m";
}

// ESC[2J clears without homing on terminals of the xterm family; the home is harmless elsewhere.
constexpr std::string_view kAnsiClear = "\x1b[0m\x1b[2J\x1b[H";

constexpr char kAvatarLead = 22, kAvatarSetAttribute = 1, kAvatarMoveCursor = 8;

std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

void Driver::sendText(std::string_view text) {
  sendWithoutTimeCheck(text);
  timeCheck();
}

void Driver::sendLine(std::string_view text) {
  std::string line(text);
  line += ctl::kCrLf;
  sendText(line);
}

void Driver::sendWithoutTimeCheck(std::string_view text) {
  platform_.comm.writeText(text);
  showLocal(text);
}

void Driver::sendToModem(std::string_view text) { platform_.comm.writeText(text); }

void Driver::beepCaller() { sendToModem(ctl::kBell); }

void Driver::clearScreen() {
  sendText(state_->emulation == 1 ? kAnsiClear : ctl::kFormFeed);
  timeCheck();
  statusRedraw();
}

void Driver::setColour(int foreground, int background) {
  const int wanted = background * 16 + foreground;
  if (state_->emulation > 1) {
    if (wanted != currentAttribute())
      sendText(std::string{kAvatarLead, kAvatarSetAttribute, static_cast<char>(wanted & 0xFF)});
    return;
  }
  if (state_->emulation != 1) return;

  const int currentForeground = currentAttribute() % 16;
  if (currentForeground != foreground) {
    if (currentForeground <= 7 && foreground >= 8) {
      sendText(ctl::kAnsiBold);
    } else if (currentForeground >= 8 && foreground <= 7) {
      sendText(ctl::kAnsiReset);  // also resets the background to black
    }
    sendText(ansiColour(kAnsiForeground, foreground));
  }
  if (currentAttribute() / 16 != background) sendText(ansiColour(kAnsiBackground, background));
}

void Driver::moveCursor(int row, int col) {
  if (state_->emulation > 1) {
    sendText(std::string{kAvatarLead, kAvatarMoveCursor, static_cast<char>(row), static_cast<char>(col)});
  } else if (state_->emulation == 1) {
    sendText("\x1b[" + numberText(row) + ";" + numberText(col) + "H");
  } else {
    // Plain text can only move down and to the right.
    newLines(row - cursorRow());
    const int blanks = col - cursorCol();
    if (blanks > 0) sendText(std::string(static_cast<std::size_t>(blanks), ' '));
  }
}

void Driver::eraseBack(int count) {
  if (count > 0) sendText(repeated(ctl::kDestructiveBackspace, count));
}

void Driver::newLines(int count) {
  if (count > 0) sendText(repeated(ctl::kCrLf, count));
}

std::string Driver::numberText(long value) { return std::to_string(value); }

std::string& Driver::capitaliseName(std::string& name) {
  if (name.empty()) return name;
  for (char& c : name) c = asciiLower(c);
  name[0] = asciiUpper(name[0]);
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    const char c = name[i];
    if (c == '\'' || c == ' ' || c == '-' || c == '.') name[i + 1] = asciiUpper(name[i + 1]);
  }
  return name;
}

}  // namespace kivot
