// The time limit with its warning, the inactivity limit of Wait for input, and the two ends that
// follow from them or from a lost carrier. The driver has no timer: these checks run inside the
// output and input operations, on the driver clock (BIOS ticks / 18).

#include <algorithm>
#include <array>
#include <charconv>

#include "driver/driver_state.h"
#include "formats/number_text.h"

namespace kivot {

namespace {

constexpr int kInactivityWarningLead = 30;  // seconds before the limit
constexpr int kInactivityPauseTicks = 54;

}  // namespace

std::int32_t Driver::driverClock() {
  return static_cast<std::int32_t>(readTickCount(platform_.clock) / kTicksPerDriverSecond);
}

int Driver::msUntilDriverSeconds(std::int64_t nowMicros, std::int64_t seconds) {
  const std::int64_t target =
      (Clock::ticksAt(nowMicros) / kTicksPerDriverSecond + std::max<std::int64_t>(1, seconds)) * kTicksPerDriverSecond;
  const std::int64_t at = Clock::tickStartMicros(target);
  return static_cast<int>(std::clamp<std::int64_t>((at - nowMicros + 999) / 1000, 1, INT32_MAX));
}

std::int64_t Driver::secondsUntilTimeCheckActs(std::int32_t driverNow) const {
  const State& s = *state_;
  const std::int64_t now = sinceReference(driverNow, s.startClock);
  const std::int64_t remaining = s.allowance - (now - s.startTime);
  if (remaining <= 0) return 1;
  std::int64_t seconds = remaining;  // the time is up
  // The minutes text, remaining div 60 + 1, changes once remaining falls below a multiple of 60.
  if (num(entry::kStatusBarOn) != 0 && num(entry::kShowMinutes) == 1) seconds = std::min(seconds, remaining % 60 + 1);
  const int threshold = num(entry::kWarningSeconds);
  if (threshold > 0 && !s.warningGiven && remaining >= threshold)
    seconds = std::min(seconds, remaining - threshold + 1);
  return seconds;
}

int Driver::msUntilDriverActs() {
  // One reading of the clock: two could fall on either side of midnight and make the wait a day.
  const std::int64_t now = platform_.clock.microsSinceMidnight();
  const auto driverNow = static_cast<std::int32_t>(Clock::ticksAt(now) / kTicksPerDriverSecond);
  const std::int64_t seconds = std::min(secondsUntilTimeCheckActs(driverNow), secondsUntilScreenBack(driverNow));
  return withCarrierLook(msUntilDriverSeconds(now, seconds));
}

int Driver::withCarrierLook(int ms) {
  const int look = platform_.comm.carrierLookMs();
  return num(entry::kWatchCarrier) == 1 && look > 0 ? std::min(ms, look) : ms;
}

void Driver::startTimeLimit() {
  State& s = *state_;
  s.allowance = static_cast<std::int64_t>(textToNumber(str(text::kMinutesLeft))) * 60;
  s.startClock = driverClock();
  // One second before now, so that the first Time check already counts one.
  s.startTime = s.startClock - 1;
}

void Driver::timeCheck() {
  State& s = *state_;
  // Midnight is judged against the real start: the SysOp's time keys move startTime alone, and
  // a start moved past the clock must not read as a call that spans a day.
  const std::int64_t now = sinceReference(driverClock(), s.startClock);
  const std::int64_t remaining = s.allowance - (now - s.startTime);

  if (num(entry::kStatusBarOn) != 0) {
    const bool showMinutes = num(entry::kShowMinutes) == 1;
    if (showMinutes) {
      // Built in memory kept from one check to the next: the check runs after every text sent.
      std::array<char, 24> digits;
      const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), remaining / 60 + 1).ptr;
      s.statusText.assign(" ");
      s.statusText.append(digits.data(), end);
      s.statusText += str(text::kMinutesSuffix);
      writeStatus(s.statusText, kScreenRows, 72);
    } else {
      writeStatus(str(text::kPaused), kScreenRows, 72);
    }
  }
  if (remaining <= 0) timeExceeded();

  const int threshold = num(entry::kWarningSeconds);
  // Given where the door next waits for input (giveDueWarning): in the middle of the door's
  // drawing it would move the screen under what the door draws next.
  if (threshold > 0 && remaining < threshold && !s.warningGiven) {
    s.warningGiven = true;
    s.warningDue = true;
  }
}

void Driver::timeExceeded() {
  beginNotice();  // the caller's last words: the door's screen does not come back
  writeStatus(str(text::kExceeded), num(entry::kWindowBottom) + 1, 70);
  beepCaller();
  sendWithoutTimeCheck(str(text::kTimeLimitExceeded));
  noteLastWords(str(text::kTimeLimitExceeded));
  endFor(EndReason::TimeUp);
  hangUpAndShutdown();
}

void Driver::waitForInput() {
  std::int32_t idleStart = driverClock();
  bool warned = false;
  int sessions = state_->sysopSessions;
  for (;;) {
    if (inputWaiting()) return;
    // What the SysOp's keys or the last Time check made due, before the wait; a screen whose time
    // has come is drawn again first.
    screenBackIfDue();
    giveDueWarning();
    // Blocks until input, or the next moment Time check or the inactivity limit acts.
    const std::int64_t nowMicros = platform_.clock.microsSinceMidnight();
    const auto driverNow = static_cast<std::int32_t>(Clock::ticksAt(nowMicros) / kTicksPerDriverSecond);
    const std::int64_t idleNow = sinceReference(driverNow, idleStart) - idleStart;
    const std::int64_t warnAt = state_->inactivityLimit - kInactivityWarningLead + 1;
    std::int64_t seconds = std::min({secondsUntilTimeCheckActs(driverNow), secondsUntilScreenBack(driverNow),
                                     state_->inactivityLimit + 1 - idleNow});
    if (!warned) seconds = std::min(seconds, warnAt - idleNow);
    const int ms = withCarrierLook(msUntilDriverSeconds(nowMicros, seconds));
    if (num(entry::kReleaseSlices) == 1) {
      releaseTimeSlice(state_->multitasker, platform_.waiter, ms);
    } else {
      platform_.waiter.waitForInput(ms);
    }
    pollSysopKeys();
    const std::int32_t now = driverClock();
    if (state_->sysopSessions != sessions) {
      sessions = state_->sysopSessions;
      idleStart = now;
      warned = false;
    }
    timeCheck();
    screenBackIfDue();
    const std::int32_t idle = sinceReference(now, idleStart) - idleStart;
    if (idle > state_->inactivityLimit - kInactivityWarningLead && !warned) {
      warned = true;
      beginNotice();
      beepCaller();
      sendLine(str(text::kInactivityWarning));
      endNotice();
    }
    if (idle > state_->inactivityLimit) {
      beginNotice();
      sendLine(str(text::kInactivityTimeout));
      noteLastWords(str(text::kInactivityTimeout));
      waitTicks(platform_.clock, platform_.waiter, kInactivityPauseTicks);
      endFor(EndReason::Idle);
      hangUpAndShutdown();
    }
  }
}

void Driver::noCarrier() {
  statusMessage(str(text::kNoCarrier));
  waitTicks(platform_.clock, platform_.waiter, num(entry::kCarrierLossTicks));
  endFor(EndReason::CarrierLost);
  driverShutdown();
}

}  // namespace kivot
