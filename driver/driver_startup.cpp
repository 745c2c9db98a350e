// Driver start-up and shutdown, and the driver's view of its own state.

#include <array>

#include "driver/driver_state.h"

namespace kivot {

namespace {

// DESQview answers its installation check (int 21h AX=2B01h) with BX 2 or 200h and up.
bool desqviewAnswered(const MultitaskerAnswers& answers) {
  return answers.desqviewCheckBx == 2 || answers.desqviewCheckBx >= 0x200;
}

bool monochromeAdapter(int adapterClass) { return adapterClass == 1 || adapterClass == 2; }

}  // namespace

Driver::Driver(Platform& platform) : platform_(platform), state_(std::make_unique<State>(platform.console.screen())) {}

Driver::~Driver() = default;

void Driver::setProbeAnswers(const MultitaskerAnswers& multitasker, const DisplayAnswers& display) {
  state_->multitaskerAnswers = multitasker;
  state_->displayAnswers = display;
}

StartupResult Driver::driverStartup(const DriverTables& tables, const CallerConnection& caller, LineAccess access,
                                    int flowControl, int portStatus) {
  State& s = *state_;
  Comm& comm = platform_.comm;

  clearLocalScreen();
  s.tables = tables;

  s.multitasker = detectMultitasker(s.multitaskerAnswers);
  if (desqviewAnswered(s.multitaskerAnswers)) {
    s.videoSegment = s.multitaskerAnswers.desqviewVideoSegment;
    s.desqview = true;
  } else {
    s.monochrome = monochromeAdapter(detectDisplayAdapter(s.displayAnswers));
    s.videoSegment = s.monochrome ? 0xB000 : 0xB800;
  }
  // The local screen keeps ANSI colours even on a monochrome display: Set colour reads them back
  // as the caller's, and a screen that dropped them would leave the caller in colours the driver
  // no longer knows. The console draws them as a monochrome adapter shows them.
  s.local.initialise(num(entry::kLocalAvatar) != 0, false, num(entry::kWindowBottom));

  s.inactivityLimit = num(entry::kInactivityLimit);
  s.port = caller.port;
  s.localMode = s.port == 0;
  s.emulation = caller.emulation;

  if (s.localMode) {
    s.mode = ConnectionMode::Local;
  } else if (access == LineAccess::FossilFirst) {
    s.mode = comm.fossilProbe(s.port) == kFossilSignature ? ConnectionMode::Fossil : ConnectionMode::Direct;
    clearLocalScreen();
  } else {
    s.mode = ConnectionMode::Direct;
  }

  // From here on a BBS that ends the door by a signal gets an end like any other: the door's files
  // put back, the line and the terminal as they were, exit status 128 + the signal. That includes
  // the open, where the line may wait for the caller's terminal to answer (charset_comm.h).
  platform_.waiter.answerEndRequests();

  switch (s.mode) {
    case ConnectionMode::Local:
      comm.openPort(0, portStatus, 0, 0, 0, 0, false);
      break;
    case ConnectionMode::Direct:
      comm.openPort(s.port, portStatus, 0, 0, 0, flowControl, false);
      comm.setCarrierWatch(1);
      break;
    case ConnectionMode::Fossil:
      comm.openPort(s.port, portStatus, 0, 0, 0, flowControl, true);
      clearLocalScreen();
      comm.setCarrierWatch(1);
      s.tables.str(text::kConnection) += " (Fossil)";
      break;
  }
  startTimeLimit();
  statusRedraw();
  pollSysopKeys();
  clearScreen();
  s.started = true;
  return {s.mode, portStatus};
}

std::string_view endReasonText(EndReason reason) {
  // In the order of EndReason.
  static constexpr std::array<std::string_view, 6> kTexts = {"returned", "time-up",     "inactive",
                                                             "hung-up",  "sysop-ended", "sysop-hung-up"};
  return kTexts.at(static_cast<std::size_t>(reason));
}

void Driver::driverShutdown() {
  resetColours();
  closeAndEnd();
}

void Driver::hangUpAndShutdown() {
  resetColours();
  hangUp();
  closeAndEnd();
}

void Driver::resetColours() {
  if (std::string_view reset = codesOf(state_->emulation).reset; !reset.empty()) {
    platform_.comm.writeText(reset);
    showLocal(reset);
  }
}

void Driver::closeAndEnd() {
  State& s = *state_;
  // DESQview's end-of-update call (int 21h AX=2B05h) has nothing to tell on this host.
  if (s.localMode) {
    clearLocalScreen();
  } else {
    statusMessage(str(text::kReturning));
  }
  if (!s.localMode) platform_.comm.closePort();
  throw ProgramEnd{s.hangUpAsked ? kExitHangUpAsked : 0};
}

void Driver::clearLocalScreen() {
  TextScreen& screen = platform_.console.screen();
  screen.clear();
  screen.cursor().row = 1;
  screen.cursor().col = 1;
}

void Driver::showLocal(std::string_view text) { state_->local.showText(text); }

const std::string& Driver::str(int entry) const { return state_->tables.str(entry); }
int Driver::num(int entry) const { return state_->tables.num(entry); }

LocalScreen& Driver::localScreen() { return state_->local; }
int Driver::currentAttribute() const { return state_->local.attribute(); }
int Driver::cursorRow() const { return state_->local.row(); }
int Driver::cursorCol() const { return state_->local.col(); }
ConnectionMode Driver::connectionMode() const { return state_->mode; }
Emulation Driver::emulation() const { return state_->emulation; }
bool Driver::localMode() const { return state_->localMode; }
const DriverTables& Driver::tables() const { return state_->tables; }
int Driver::multitaskerCode() const { return state_->multitasker.code; }
std::uint16_t Driver::videoSegment() const { return state_->videoSegment; }
bool Driver::desqview() const { return state_->desqview; }

}  // namespace kivot
