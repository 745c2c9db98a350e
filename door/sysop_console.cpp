#include "door/sysop_console.h"

#include <algorithm>

#include "formats/number_text.h"
#include "online/text_rules.h"

namespace kivot::door {

namespace {

// While the caller's bytes wait unread, a wait for input would return at once; the SysOp's waits
// then sleep in steps of this length instead.
constexpr int kCallerBusyStepMs = 100;

}  // namespace

std::string errorReportText(int errorCode, int checkpoint, int column) {
  return printedInZones({errorCode, checkpoint}, column) + "\r\n";
}

void SysopConsole::clear() {
  screen_.setAttribute(kSysopMessageColour);
  screen_.screen().clear(kSysopMessageColour);
  screen_.setCursor(1, 1);
}

void SysopConsole::print(std::string_view text) {
  screen_.setAttribute(kSysopMessageColour);
  screen_.showText(text);
}

void SysopConsole::printLine(std::string_view text) {
  std::string shown = online::blankControls(text);
  print(shown + "\r\n");
  if (!shown.empty()) platform_.console.sysopNote(shown);
}

void SysopConsole::printErrorReport(int errorCode, int checkpoint, std::string_view detail) {
  print(errorReportText(errorCode, checkpoint, screen_.col()));
  std::string note = "Error " + std::to_string(errorCode) + " at checkpoint " + std::to_string(checkpoint);
  if (!detail.empty()) note += " (" + online::blankControls(detail) + ")";
  platform_.console.lastingNote(note);
}

void SysopConsole::waitForLocalKey(std::optional<int> ms) {
  Keyboard& keyboard = platform_.console.keyboard();
  std::int64_t start = platform_.clock.microsSinceMidnight();
  for (;;) {
    // Also when the console terminal hangs up meanwhile (no key can come from it any more), a
    // signal asks the door to end, or the caller's line is lost (the node must take calls again).
    if (platform_.console.headless() || platform_.waiter.endRequested() || platform_.comm.carrierLost()) return;
    if (keyboard.readKey()) return;
    std::int64_t now = platform_.clock.microsSinceMidnight();
    if (now < start) now += kMicrosPerDay;
    int left = ms ? static_cast<int>(*ms - (now - start) / 1000) : 60000;
    if (left <= 0) return;
    if (platform_.comm.dataWaiting())
      platform_.waiter.sleepMs(std::min(left, kCallerBusyStepMs));
    else
      platform_.waiter.waitForInput(left);
  }
}

}  // namespace kivot::door
