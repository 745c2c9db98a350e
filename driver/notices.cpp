// The driver's own texts on the caller's screen: a chat, the SysOp's shell, the time and
// inactivity warnings. They are written where the caller's cursor stands, over what the door
// showed. The screen the door left is kept before the first of them and comes back once they have
// been read, drawn from the kept image with the emulation's own codes, on the caller's screen and
// on the local screen alike.

#include <algorithm>

#include "driver/driver_state.h"

namespace kivot {

namespace {

// A cell's character as it can go down the line: a control code there would act, not show.
char shownChar(std::uint8_t c) { return c < 32 || c == 127 ? ' ' : static_cast<char>(c); }

}  // namespace

bool Driver::keepsNotice() const { return state_->screenBefore.has_value() && !state_->noticeRead; }

void Driver::beginNotice() {
  State& s = *state_;
  if (!s.screenBefore) s.screenBefore.emplace(s.local);
  s.noticeRead = false;
  ++s.noticeDepth;
}

void Driver::endNotice() {
  State& s = *state_;
  if (--s.noticeDepth == 0) s.noticeShownAt = driverClock();
}

void Driver::giveDueWarning() {
  State& s = *state_;
  if (!s.warningDue || !s.started) return;
  s.warningDue = false;
  beginNotice();
  beepCaller();
  sendWithoutTimeCheck(std::string(ctl::kCrLf) + str(text::kTimeWarning) + std::string(ctl::kCrLf));
  endNotice();
}

std::int64_t Driver::secondsUntilScreenBack(std::int32_t driverNow) const {
  const State& s = *state_;
  if (!s.screenBefore || s.noticeDepth > 0) return kDriverSecondsPerDay;
  if (s.noticeRead) return 0;
  return kNoticeSeconds - (sinceReference(driverNow, s.noticeShownAt) - s.noticeShownAt);
}

void Driver::noticeRead() {
  if (state_->screenBefore && state_->noticeDepth == 0) state_->noticeRead = true;
}

void Driver::screenBackIfDue() {
  if (state_->screenBefore && secondsUntilScreenBack(driverClock()) <= 0) screenBack();
}

void Driver::screenBack() {
  State& s = *state_;
  const ScreenImage image = *s.screenBefore;
  s.screenBefore.reset();
  s.noticeRead = false;
  const EmulationCodes& codes = codesOf(s.emulation);
  sendText(codes.clearScreen);
  // Plain text moves only down and to the right: what lies past the cursor is left out, so that
  // the cursor can end where it stood.
  const bool forwardOnly = s.emulation == Emulation::Ascii;
  std::string run;
  for (int row = 1; row <= LocalScreen::kBottom; ++row) {
    ScreenImage::Span span = image.shownSpan(row);
    // Writing the window's last cell would scroll it.
    if (row == LocalScreen::kBottom) span.last = std::min(span.last, LocalScreen::kRight - 1);
    if (forwardOnly && row > image.row()) break;
    if (forwardOnly && row == image.row()) span.last = std::min(span.last, image.col() - 1);
    if (span.first > span.last) continue;
    moveCursor(row, span.first);
    for (int col = span.first; col <= span.last;) {
      const std::uint8_t attr = image.attrAt(row, col);
      run.clear();
      for (; col <= span.last && image.attrAt(row, col) == attr; ++col) run += shownChar(image.charAt(row, col));
      setColour(attr & 0x0F, attr >> 4);
      sendText(run);
    }
  }
  moveCursor(image.row(), image.col());
  setColour(image.attribute() & 0x0F, image.attribute() >> 4);
}

}  // namespace kivot
