#pragma once
// The caller's line as a terminal of the call's charset sees it (line_charset.h). It wraps the
// line's own kit and passes every operation through; on a UTF-8 call it converts what is written
// from CP437 and assembles what is typed back into CP437 (utf8_line_text.h). Telnet commands are
// added and taken out by the line below it, so they never pass through a conversion. A CP437 call
// passes every byte through untouched.
//
// With the charset left to `auto`, the terminal of an ANSI or AVATAR caller is asked once the line
// is open: a carriage return, one two-byte UTF-8 character and a cursor position request. A
// terminal that took the two bytes as one character answers column 2 and is UTF-8; column 3, any
// other answer, or none within kProbeMs, is CP437; a lost line or an end asked for by a signal ends
// the wait at once. The probe is wiped again. What the caller typed meanwhile stays for the door,
// in order. A terminal's answer never reaches it as keys (cursor_report.h), however it is cut up
// and whenever it comes: after an unanswered probe, an answer begun is held until it is whole, and
// handed on as typed only when nothing more of it comes for kLateHoldMs.

#include <string>

#include "platform/clock/clock.h"
#include "platform/clock/waiter.h"
#include "platform/comm/comm.h"
#include "platform/comm/cursor_report.h"
#include "platform/comm/line_charset.h"
#include "platform/comm/utf8_line_text.h"

namespace kivot {

class CharsetComm final : public Comm {
 public:
  static constexpr int kProbeMs = 1000;
  static constexpr int kLateHoldMs = 1000;
  // How long a CP437 call waits for the rest of a UTF-8 character begun before it takes the bytes
  // as CP437 characters; a terminal sends a character's bytes together.
  static constexpr int kCharacterHoldMs = 200;

  // The clock and the waiter serve the probe; the waiter may still be under construction.
  CharsetComm(Comm& line, const LineTextSettings& settings, Clock& clock, Waiter& waiter);

  std::uint16_t fossilProbe(int port) override { return line_.fossilProbe(port); }
  void openPort(int port, int& portStatus, int dataBits, int parity, long speed, int flowControl, bool fossil) override;
  void closePort() override;
  void setCarrierWatch(int on) override { line_.setCarrierWatch(on); }
  void flushInput() override;
  void fossilPurgeInput(int port) override;
  bool dataWaiting() override;
  std::uint8_t readChar() override;
  void writeText(std::string_view bytes) override;
  void flushOutput() override { line_.flushOutput(); }
  bool carrierLost() override { return line_.carrierLost(); }
  void setDtr(bool on) override { line_.setDtr(on); }
  bool hangsUpCaller() const override { return line_.hangsUpCaller(); }
  int pollFd() const override { return line_.pollFd(); }
  int carrierLookMs() const override { return line_.carrierLookMs(); }
  int lineFd() const override { return line_.lineFd(); }
  int msUntilHeldInput() const override;

  // True once the call is known to be UTF-8 (set, or found by the probe).
  bool utf8() const { return utf8_; }

 private:
  bool asksTerminal(int port);
  void probe();
  // Takes what the line has into keys_, as CP437.
  void receive();
  void receiveLate();
  void keep(std::string_view typed);
  // A character begun on a CP437 call that no more of it followed goes on as CP437 characters.
  void releaseHeldCharacter();
  void forgetInput();

  Comm& line_;
  LineTextSettings settings_;
  Clock& clock_;
  Waiter& waiter_;
  bool utf8_ = false;
  bool lateReport_ = false;  // the probe went unanswered: an answer may still come
  CursorReportScanner scanner_;
  std::int64_t heldSinceMicros_ = -1;       // when the last byte the scanner holds came; -1: none held
  std::int64_t characterSinceMicros_ = -1;  // when a character begun came; -1: none is held
  Utf8LineOutput output_;
  Utf8LineInput input_;
  std::string keys_;  // keys ready for the door, CP437
  std::size_t keysPos_ = 0;
  std::string converted_;
};

}  // namespace kivot
