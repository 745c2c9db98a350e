#pragma once
// The serial-port kit on Linux, for every kind of line an address can name (line_address.h). The
// program's start-up decides which line carries the caller and hands it over with useLine; the
// driver then opens any port but 0 on it.
//
// - A device (serial line, USB modem, pseudo-terminal) is opened by the door and put in raw mode
//   with the speed as found. Where it has modem lines, DCD is the carrier and DTR is driven through
//   the modem-control ioctls; a pseudo-terminal has none, so its line is lost once the other end
//   hangs up. Close puts back the settings and the modem lines found at open.
// - A handle passed in (fd:, telnet:, stdio) or a connection made at start-up (tcp:) is already
//   driven for the door: the FOSSIL probe answers 1954h. A terminal handle is still put in raw
//   mode for the call (a cooked terminal would hold keys back until Enter and echo them twice);
//   close puts its settings back. Dropping DTR on a socket hangs the connection up only where the
//   door is the line's end (telnet: of a plain acceptor, tcp:); a handle the BBS passed and keeps
//   (fd:, DOOR32.SYS, stdio) is never shut down: the BBS's relay or connection stays the BBS's.
//
// A lost line (DCD off, end of file, EIO, POLLHUP, a reset, SIGHUP on the controlling terminal)
// reads as carrier lost; writes to it are dropped at once. Output is gathered and leaves in one
// write at flushOutput (before every wait), at close, before DTR drops, and whenever a large
// amount has gathered or a long text comes, so a screen goes out in one send rather than one per
// line, and a long message's lines without a copy. Sending waits
// while the line is slow, but a write that makes no progress for the stall limit counts as a lost
// line, so the door never hangs on a caller who stopped reading. Input never blocks.
//
// On a telnet line the door answers the client's commands as they arrive, in order with its
// output; where it is the telnet end itself it also offers its own options at open
// (telnet_decoder.h), but not on a connection a BBS negotiated and passed in.
//
// The kit is put together from pieces that each do one thing: what opening each kind of line means
// (line_kinds.h), the descriptors and what opening changed on them (line_descriptors.h), the
// output gathered between waits (output_gatherer.h), the send that gives up on a stalled line
// (stall_watch.h) and the watch for a hang-up that nothing read or written reports
// (hangup_watch.h).

#include <chrono>
#include <functional>
#include <string>

#include "platform/comm/comm.h"
#include "platform/comm/hangup_watch.h"
#include "platform/comm/line_address.h"
#include "platform/comm/line_descriptors.h"
#include "platform/comm/output_gatherer.h"
#include "platform/comm/stall_watch.h"
#include "platform/comm/telnet_decoder.h"
#include "platform/signal_hub.h"

namespace kivot {

// True when fd is a terminal and devicePath names that same device (to tell a console that is
// the caller's line).
bool isSameTerminal(int fd, const std::string& devicePath);

class HostComm final : public Comm {
 public:
  static constexpr std::chrono::milliseconds kStallLimit{60000};
  // Output gathered beyond this goes out at once rather than at the next wait.
  static constexpr std::size_t kGatherLimit = OutputGatherer::kLimit;
  // A text this long goes out at once, from where it is, behind what was gathered.
  static constexpr std::size_t kLongText = OutputGatherer::kLongText;
  // How often an idle wait looks at a modem line's DCD.
  static constexpr int kCarrierLookMs = 1000;

  // signals: where the open line registers the step that puts it back when a signal ends the
  // program; null: a signal leaves the line as it is.
  explicit HostComm(std::chrono::milliseconds stallLimit = kStallLimit, SignalHub* signals = nullptr);
  ~HostComm() override;
  HostComm(const HostComm&) = delete;
  HostComm& operator=(const HostComm&) = delete;

  // The caller's line, for the ports the driver opens (port 0 is always no line). A connection
  // made or a device opened at start-up becomes the kit's: it is closed when the kit goes.
  void useLine(LineAddress line);

  std::uint16_t fossilProbe(int port) override;
  void openPort(int port, int& portStatus, int dataBits, int parity, long speed, int flowControl, bool fossil) override;
  void closePort() override;
  void setCarrierWatch(int on) override { carrierWatch_ = on != 0; }
  void flushInput() override { purgeInput(); }
  void fossilPurgeInput(int) override { purgeInput(); }
  bool dataWaiting() override;
  std::uint8_t readChar() override;
  void writeText(std::string_view bytes) override;
  void flushOutput() override;
  bool carrierLost() override;
  void setDtr(bool on) override;
  bool hangsUpCaller() const override { return open_ && ends_.ownEnd; }

  int pollFd() const override { return open_ && !lost_ ? lines_.in() : -1; }
  // DCD is read by asking: a dropped carrier with CLOCAL set wakes no poll.
  int carrierLookMs() const override { return open_ && !lost_ && lines_.modemLines() ? kCarrierLookMs : -1; }
  int lineFd() const override;

  // True when the line would be the program's own terminal (stdio, fd:0, fd:1, or the very
  // terminal of standard input or output), so the console must stay headless.
  static bool lineUsesConsole(const LineAddress& line);

  // Where the kit's notes for the SysOp go (a line that cannot be used); standard error unless set.
  void setNoteSink(std::function<void(const std::string&)> sink) { noteSink_ = std::move(sink); }
  // Called once per send that has to wait for the line (a slow line, a caller who stopped
  // reading), before it waits: the SysOp's screen is drawn then rather than when the send ends.
  void setOutputWaitHook(std::function<void()> hook) { stall_.setWaitHook(std::move(hook)); }
  // Asked each time a write is about to wait for the line: true (the program has been asked to
  // end) gives the line up, so a caller who stopped reading cannot hold up the end.
  void setEndRequestCheck(std::function<bool()> check) { stall_.setEndRequestCheck(std::move(check)); }

 private:
  void note(const std::string& text);
  void lose() {
    lost_ = true;
    out_.clear();  // a lost line takes nothing more
  }
  // Sends `first` and then `second` to the line, waiting while it is slow; a line that takes
  // nothing counts as lost.
  void sendOut(std::string_view first, std::string_view second = {});
  void fill();
  void purgeInput();
  // Gathers bytes ready for the line (escaped already where telnet wants it).
  void queue(std::string_view bytes);
  void consume(const char* bytes, std::size_t n, bool keepData);

  StallWatch stall_;
  LineAddress line_;
  LineEnds ends_;
  LineDescriptors lines_;
  bool open_ = false;
  bool lost_ = false;
  bool carrierWatch_ = false;
  bool hungUp_ = false;
  SignalHub* signals_;
  RestoreRegistration registration_;
  HangupWatch hangup_;
  TelnetDecoder decoder_;
  std::string rx_;
  std::size_t rxPos_ = 0;
  OutputGatherer out_;
  std::function<void(const std::string&)> noteSink_;
};

}  // namespace kivot
