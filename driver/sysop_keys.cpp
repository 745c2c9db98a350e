// The SysOp's Alt keys on the local keyboard, the carrier watch, and hang-up.

#include <array>

#include "driver/driver_state.h"

namespace kivot {

namespace {
constexpr std::int32_t kTimeKeyStep = 60;  // driver seconds per press of Alt-minus or Alt-equals
}  // namespace

void Driver::pollSysopKeys() {
  // Asked to end by a signal (the BBS, the SysOp's kill): nothing more goes to the caller.
  if (int sig = platform_.waiter.endRequested()) throw endBySignal(sig);
  // The keyboard is looked at first: the look that reads its terminal also finds that terminal's
  // hang-up, which then counts now rather than at the next wait's end.
  Keyboard& keyboard = platform_.console.keyboard();
  const bool sysopKey = altHeld(keyboard) && !state_->shellActive;
  // In a local session the SysOp at the console is the caller: a console whose terminal went away
  // is his lost carrier, rather than a call that runs on to its time limit with nobody there.
  const bool carrierLost = (num(entry::kWatchCarrier) == 1 && platform_.comm.carrierLost()) ||
                           (state_->localMode && platform_.console.terminalGone());
  if (sysopKey) actOnSysopKey(readKeyCode(keyboard));
  if (carrierLost) noCarrier();
}

void Driver::actOnSysopKey(int keyCode) {
  struct Command {
    std::uint8_t scan;
    void (*act)(Driver&);
  };
  static constexpr auto sysopExit = [](Driver& d) {
    if (d.num(entry::kAltExits) != 1) return;
    d.endFor(EndReason::SysopEnded);
    d.driverShutdown();
  };
  static constexpr std::array<Command, 7> kCommands = {{
      {scan::kAltX, sysopExit},
      {scan::kAltR, sysopExit},
      {scan::kAltH,
       [](Driver& d) {
         d.endFor(EndReason::SysopHungUp);
         d.hangUpAndShutdown();
       }},
      {scan::kAltJ, [](Driver& d) { d.dosShell(); }},
      {scan::kAltC,
       [](Driver& d) {
         if (d.num(entry::kChatOn) == 0) d.chat();
       }},
      // The minutes are shown at once: the wait that follows may not end for a minute.
      {scan::kAltMinus,
       [](Driver& d) {
         if (d.num(entry::kTimeKeys) == 1 && d.num(entry::kShowMinutes) != 0) {
           d.state_->startTime -= kTimeKeyStep;
           d.timeCheck();
         }
       }},
      {scan::kAltEquals,
       [](Driver& d) {
         if (d.num(entry::kTimeKeys) == 1 && d.num(entry::kShowMinutes) != 0) {
           d.state_->startTime += kTimeKeyStep;
           d.state_->warningGiven = false;
           d.timeCheck();
         }
       }},
  }};
  // Alt chords have no character: they come as minus the scan code. Any other key read while
  // Alt is held is taken and ignored.
  for (const Command& command : kCommands) {
    if (keyCode == -static_cast<int>(command.scan)) {
      command.act(*this);
      return;
    }
  }
}

void Driver::hangUp() {
  statusMessage(str(text::kHangingUp));
  if (state_->localMode) return;
  // A line the BBS keeps is the BBS's to hang up: the door ends and asks it to.
  if (!platform_.comm.hangsUpCaller()) {
    state_->hangUpAsked = true;
    return;
  }
  // On a line without modem lines (a socket) the kit hangs up when DTR drops.
  platform_.comm.setDtr(false);
  waitTicks(platform_.clock, platform_.waiter, num(entry::kHangUpTicks));
  platform_.comm.setDtr(true);
}

}  // namespace kivot
