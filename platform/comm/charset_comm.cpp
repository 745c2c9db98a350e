#include "platform/comm/charset_comm.h"

#include <algorithm>

namespace kivot {

namespace {

// "\r", U+00E9 in UTF-8, "ESC [ 6 n". A CP437 terminal shows the two bytes as two characters.
constexpr std::string_view kProbe = "\r\xc3\xa9\x1b[6n";
// Blanks over the probe, and over what a terminal that knows no ANSI shows of the request.
constexpr std::string_view kProbeWipe = "\r      \r";
constexpr int kUtf8Column = 2;
// How much one look takes from the line while a late answer may come.
constexpr std::size_t kLateReportChunk = 256;
// What the probe keeps of a caller who floods the line meanwhile; the rest stays on the line.
constexpr std::size_t kProbeKeeps = 4096;

std::int64_t msSince(Clock& clock, std::int64_t startMicros) {
  return (clock.microsSinceMidnight() - startMicros + kMicrosPerDay) % kMicrosPerDay / 1000;
}

}  // namespace

CharsetComm::CharsetComm(Comm& line, const LineTextSettings& settings, Clock& clock, Waiter& waiter)
    : line_(line),
      settings_(settings),
      clock_(clock),
      waiter_(waiter),
      output_(settings.emulation == Emulation::Avatar) {}

void CharsetComm::openPort(int port, int& portStatus, int dataBits, int parity, long speed, int flowControl,
                           bool fossil) {
  forgetInput();
  output_ = Utf8LineOutput(settings_.emulation == Emulation::Avatar);
  line_.openPort(port, portStatus, dataBits, parity, speed, flowControl, fossil);
  utf8_ = settings_.charset == LineCharset::Utf8;
  input_ = Utf8LineInput(utf8_ ? StrayBytes::Dropped : StrayBytes::KeptAsCp437);
  lateReport_ = false;
  if (asksTerminal(port)) probe();
}

bool CharsetComm::asksTerminal(int port) {
  return settings_.charset == LineCharset::Auto && port != 0 && settings_.emulation != Emulation::Ascii &&
         !line_.carrierLost();
}

void CharsetComm::probe() {
  line_.writeText(kProbe);
  line_.flushOutput();
  scanner_ = CursorReportScanner();
  std::string typed;
  const std::int64_t start = clock_.microsSinceMidnight();
  for (;;) {
    while (!scanner_.found() && typed.size() < kProbeKeeps && line_.dataWaiting())
      scanner_.push(line_.readChar(), typed);
    if (scanner_.found() || typed.size() >= kProbeKeeps) break;
    const std::int64_t left = kProbeMs - msSince(clock_, start);
    if (left <= 0 || line_.carrierLost() || waiter_.endRequested()) break;
    waiter_.waitForLine(static_cast<int>(left));
  }
  line_.writeText(kProbeWipe);
  utf8_ = scanner_.column() == kUtf8Column;
  input_ = Utf8LineInput(utf8_ ? StrayBytes::Dropped : StrayBytes::KeptAsCp437);
  lateReport_ = !scanner_.found();
  // Unanswered, an answer begun stays held for the rest of it to come late.
  if (!lateReport_) scanner_.finish(typed);
  heldSinceMicros_ = scanner_.holding() ? clock_.microsSinceMidnight() : -1;
  keep(typed);
}

void CharsetComm::closePort() {
  line_.closePort();
  forgetInput();
}

void CharsetComm::flushInput() {
  forgetInput();
  line_.flushInput();
}

void CharsetComm::fossilPurgeInput(int port) {
  forgetInput();
  line_.fossilPurgeInput(port);
}

void CharsetComm::forgetInput() {
  keys_.clear();
  keysPos_ = 0;
  input_.reset();
  std::string dropped;
  scanner_.finish(dropped);
  heldSinceMicros_ = -1;
  characterSinceMicros_ = -1;
}

void CharsetComm::keep(std::string_view typed) {
  if (keysPos_ == keys_.size()) {
    keys_.clear();
    keysPos_ = 0;
  }
  if (typed.empty()) return;
  for (char c : typed) input_.push(static_cast<std::uint8_t>(c), keys_);
  // The hold counts from the last byte that came.
  characterSinceMicros_ = input_.holding() ? clock_.microsSinceMidnight() : -1;
}

void CharsetComm::releaseHeldCharacter() {
  if (utf8_ || characterSinceMicros_ < 0 || msSince(clock_, characterSinceMicros_) < kCharacterHoldMs) return;
  if (keysPos_ == keys_.size()) {
    keys_.clear();
    keysPos_ = 0;
  }
  input_.release(keys_);
  characterSinceMicros_ = -1;
}

int CharsetComm::msUntilHeldInput() const {
  int due = line_.msUntilHeldInput();
  auto sooner = [&due](std::int64_t ms) {
    const int left = static_cast<int>(std::max<std::int64_t>(ms, 1));
    if (due < 0 || left < due) due = left;
  };
  if (!utf8_ && characterSinceMicros_ >= 0) sooner(kCharacterHoldMs - msSince(clock_, characterSinceMicros_));
  if (lateReport_ && heldSinceMicros_ >= 0) sooner(kLateHoldMs - msSince(clock_, heldSinceMicros_));
  return due;
}

void CharsetComm::receive() {
  while (keysPos_ == keys_.size() && line_.dataWaiting()) {
    const char c = static_cast<char>(line_.readChar());
    keep(std::string_view(&c, 1));
  }
}

// While an answer to the probe may still come, it is taken out of what the caller types, once.
void CharsetComm::receiveLate() {
  std::string typed;
  std::size_t n = 0;
  for (; n < kLateReportChunk && !scanner_.found() && line_.dataWaiting(); ++n) scanner_.push(line_.readChar(), typed);
  if (scanner_.found()) {
    lateReport_ = false;
    scanner_.finish(typed);
  } else if (!scanner_.holding()) {
    heldSinceMicros_ = -1;
  } else if (n > 0 || heldSinceMicros_ < 0) {
    heldSinceMicros_ = clock_.microsSinceMidnight();  // the hold counts from the last byte that came
  } else if (msSince(clock_, heldSinceMicros_) >= kLateHoldMs) {
    scanner_.finish(typed);  // no more of it came: it was typed
    heldSinceMicros_ = -1;
  }
  keep(typed);
}

bool CharsetComm::dataWaiting() {
  if (keysPos_ < keys_.size()) return true;
  if (lateReport_) {
    receiveLate();
    if (lateReport_ || keysPos_ < keys_.size()) return keysPos_ < keys_.size();
  }
  receive();
  if (keysPos_ == keys_.size()) releaseHeldCharacter();
  return keysPos_ < keys_.size();
}

std::uint8_t CharsetComm::readChar() {
  if (!dataWaiting()) return 0;
  return static_cast<std::uint8_t>(keys_[keysPos_++]);
}

void CharsetComm::writeText(std::string_view bytes) {
  if (!utf8_) return line_.writeText(bytes);
  converted_.clear();
  output_.convert(bytes, converted_);
  line_.writeText(converted_);
}

}  // namespace kivot
