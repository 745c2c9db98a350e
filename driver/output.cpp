// Output to the caller and the local screen. The caller gets every byte first; the local screen
// then interprets the same bytes, so its attribute and cursor describe the caller's screen too.

#include "driver/driver_state.h"
#include "driver/emulation.h"
#include "files/letter_case.h"

#include <utility>

namespace kivot {

namespace {

std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// The emulation's pieces go out as any other text: each with its time check.
class DriverOutput final : public EmulationOutput {
 public:
  explicit DriverOutput(Driver& driver) : driver_(driver) {}
  void send(std::string_view bytes) override { driver_.sendText(bytes); }
  int attribute() const override { return driver_.currentAttribute(); }
  int row() const override { return driver_.cursorRow(); }
  int col() const override { return driver_.cursorCol(); }

 private:
  Driver& driver_;
};

}  // namespace

void Driver::sendText(std::string_view text) {
  sendWithoutTimeCheck(text);
  timeCheck();
}

void Driver::sendTextLines(TextLines lines) {
  if (state_->screenBefore && state_->noticeDepth == 0) screenBack();
  platform_.comm.writeText(lines.bytes());
  state_->local.showTextLines(lines);
  timeCheck();
}

// The buffer is taken while the line is out, so that a line sent from within (a hook of the
// send) gets memory of its own.
void Driver::sendLine(std::string_view text) {
  std::string line = std::move(state_->lineBuffer);
  line.assign(text);
  line += ctl::kCrLf;
  sendText(line);
  state_->lineBuffer = std::move(line);
}

void Driver::sendWithoutTimeCheck(std::string_view text) {
  // The door draws on before the driver's own texts were read: on its own screen, not on theirs.
  if (state_->screenBefore && state_->noticeDepth == 0) screenBack();
  platform_.comm.writeText(text);
  showLocal(text);
}

void Driver::sendToModem(std::string_view text) { platform_.comm.writeText(text); }

void Driver::beepCaller() { sendToModem(ctl::kBell); }

void Driver::clearScreen() {
  // A screen about to be cleared needs no drawing again.
  if (state_->noticeDepth == 0) {
    state_->screenBefore.reset();
    state_->noticeRead = false;
  }
  sendText(codesOf(state_->emulation).clearScreen);
  timeCheck();
  statusRedraw();
}

void Driver::setColour(int foreground, int background) {
  DriverOutput out(*this);
  codesOf(state_->emulation).setColour(out, foreground, background);
}

void Driver::moveCursor(int row, int col) {
  DriverOutput out(*this);
  codesOf(state_->emulation).moveCursor(out, row, col);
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
  name = files::lowerCased(name);
  name[0] = files::asciiUpper(name[0]);
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    const char c = name[i];
    if (c == '\'' || c == ' ' || c == '-' || c == '.') name[i + 1] = files::asciiUpper(name[i + 1]);
  }
  return name;
}

}  // namespace kivot
