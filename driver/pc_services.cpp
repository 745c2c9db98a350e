#include "driver/pc_services.h"

#include "files/environment.h"

namespace kivot {

bool altHeld(Keyboard& keyboard) { return keyboard.altHeld(); }

int readKeyCode(Keyboard& keyboard) {
  auto key = keyboard.readKey();
  return key ? keyCode(*key) : 0;
}

int keyCode(const BiosKey& key) { return key.ch != 0 ? key.ch : -static_cast<int>(key.scan); }

bool keyWaiting(Keyboard& keyboard) { return keyboard.peekKey().has_value(); }

// Sleeps straight to the boundary of the tick that ends the wait and counts the changes seen
// when it wakes, so that the wait neither spins nor drifts; a clock that jumps ends it early.
// The tick and the time to sleep come from one reading of the clock: from two, midnight falling
// between them would make the wait last a day.
void waitTicks(Clock& clock, Waiter& waiter, int count) {
  std::int64_t remaining = std::llabs(static_cast<long long>(count));
  std::int64_t now = clock.microsSinceMidnight();
  std::uint32_t last = Clock::ticksAt(now);
  while (remaining > 0) {
    std::int64_t wake = Clock::tickStartMicros(last + remaining);
    if (wake > now) waiter.sleepMs(static_cast<int>((wake - now + 999) / 1000));
    now = clock.microsSinceMidnight();
    std::uint32_t tick = Clock::ticksAt(now);
    std::int64_t changes = (static_cast<std::int64_t>(tick) - last + kTicksPerDay) % kTicksPerDay;
    remaining -= changes;
    last = tick;
  }
}

std::uint32_t readTickCount(Clock& clock) { return clock.ticks(); }

void writeAt(TextScreen& screen, std::string_view text, int row, int col, int attribute) {
  screen.writeAt(row, col, text, static_cast<std::uint8_t>(attribute & 0xFF));
}

DisplayAnswers DisplayAnswers::host() {
  DisplayAnswers answers;  // VGA with a colour display
  const char* noColor = files::environmentValue("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') {
    // A monochrome adapter alone: no display-combination or EGA answer, CRTC at 3B4h.
    answers.crtcBase = 0x3B4;
    answers.displayCombinationAl = 0;
    answers.activeDisplayCode = 0;
  }
  return answers;
}

int detectDisplayAdapter(const DisplayAnswers& a) {
  const bool monoCrtc = a.crtcBase == 0x3B4;
  if (monoCrtc && a.retraceToggles) return 2;
  if (a.displayCombinationAl == 0x1A) {
    if (a.activeDisplayCode == 7) return monoCrtc ? 6 : 11;
    if (a.activeDisplayCode == 8) return monoCrtc ? 6 : 7;
  }
  if (a.egaBl != 0x10) {
    const bool alternateSwitches = (a.egaCl & 0x06) == 0x06;
    if (!alternateSwitches) return a.egaBh == 0 ? 5 : 4;
    if (a.egaBh == 0) return 10;
  }
  if (monoCrtc) return 1;
  if (a.displayCombinationAl == 0) return 3;
  return a.activeDisplayCode == 0x0B ? 8 : 9;
}

}  // namespace kivot
