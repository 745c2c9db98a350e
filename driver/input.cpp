// Input from both keyboards, local keys first. The caller's bytes are only ever keys for the door:
// SysOp commands come from the local keyboard alone.

#include <algorithm>

#include "driver/driver_state.h"
#include "files/letter_case.h"

namespace kivot {

std::string Driver::readLocalKey() {
  const int code = readKeyCode(platform_.console.keyboard());
  if (code > 0) return std::string(1, static_cast<char>(code));
  if (code < 0) return std::string{'\0', static_cast<char>(-code)};
  return {};
}

std::string Driver::readCallerKey() {
  State& s = *state_;
  while (!s.localMode && platform_.comm.dataWaiting()) {
    std::uint8_t c = platform_.comm.readChar();
    const bool afterCr = s.callerSentCr;
    s.callerSentCr = c == ctl::kCr;
    // A terminal that ends its lines with CR LF: Enter is the CR, and the LF must not count as a
    // key of its own (it would answer the next question for the caller).
    if (c == ctl::kLf && afterCr) continue;
    // Most terminals send DEL for the Backspace key.
    if (c == ctl::kDel) c = ctl::kBackspace;
    if (news_.callerKey) news_.callerKey();
    return std::string(1, static_cast<char>(c));
  }
  return {};
}

std::string Driver::getKey() {
  timeCheck();
  // The door also polls through here while it waits on its own, so the carrier watch and the
  // SysOp's Alt keys run here too; otherwise an Alt chord would reach the door as a key.
  pollSysopKeys();
  giveDueWarning();
  std::string key = readLocalKey();
  if (key.empty()) key = readCallerKey();
  // A key answers the driver's own texts: the screen they moved comes back at the door's next
  // step. Without one the door is about to wait, and the screen comes back now if its time has come.
  if (key.empty())
    screenBackIfDue();
  else
    noticeRead();
  return key;
}

std::string Driver::waitForKey() {
  timeCheck();
  for (;;) {
    waitForInput();
    std::string key = getKey();
    if (!key.empty()) return key;
  }
}

bool Driver::inputWaiting() {
  pollSysopKeys();
  if (keyWaiting(platform_.console.keyboard())) return true;
  return platform_.comm.dataWaiting();
}

std::string Driver::readField(std::string_view prompt, int foreground, int background, int maximum,
                              FieldLetters letters) {
  const int restore = currentAttribute();
  sendText(prompt);
  std::string result;
  const bool upper = letters == FieldLetters::Upper;
  maximum = std::max(0, maximum);
  setColour(foreground, background);
  sendText(std::string(static_cast<std::size_t>(maximum), ' ') + "\x1b[" + numberText(maximum) + "D");

  for (;;) {
    const char k = upper ? files::asciiUpper(waitForKey()[0]) : waitForKey()[0];
    if (k == '\0') continue;  // a local key without a character
    if (k == ctl::kCr) break;
    if (k == ctl::kEsc) {
      eraseBack(static_cast<int>(result.size()));
      result.clear();
    } else if (k == ctl::kBackspace) {
      if (!result.empty()) {
        result.pop_back();
        eraseBack(1);
      }
    } else if (static_cast<int>(result.size()) < maximum) {
      sendText(std::string_view(&k, 1));
      result += k;
    }
  }
  setColour(restore % 16, restore / 16);
  newLines(1);
  return result;
}

void Driver::purgeInput() {
  switch (state_->mode) {
    case ConnectionMode::Fossil:
      platform_.comm.fossilPurgeInput(state_->port);
      break;
    case ConnectionMode::Direct:
      platform_.comm.flushInput();
      break;
    case ConnectionMode::Local:
      break;
  }
  Keyboard& keyboard = platform_.console.keyboard();
  while (keyWaiting(keyboard)) readKeyCode(keyboard);
}

}  // namespace kivot
