#pragma once
// The door driver: everything between the door and the two people it serves. It turns the
// drop-file values into a running call, drives the caller's line, mirrors every byte on the local
// screen through its own terminal emulator, merges the two keyboards, enforces the time and
// inactivity limits, watches the carrier, keeps the status bar and carries out the SysOp's Alt
// keys. Every end from inside the driver (shutdown, hang-up, time-out, lost carrier) throws
// ProgramEnd, which unwinds to main.
//
// Keys are texts: one character, or character 0 followed by the scan code for a local key without
// a character; the empty text is no key.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/driver_tables.h"
#include "driver/emulation.h"
#include "driver/text_lines.h"
#include "platform/platform.h"

namespace kivot {

class LocalScreen;
struct MultitaskerAnswers;
struct DisplayAnswers;

enum class ConnectionMode { Local = -1, Fossil = 0, Direct = 1 };

// How start-up may reach a caller's line: through a FOSSIL driver when one answers and the UART
// otherwise, or the UART without asking for a FOSSIL driver.
enum class LineAccess { FossilFirst = 0, DirectOnly = 1 };

// How the caller is reached, as the door decided it from the drop file: the com port (0: a local
// session without a line) and the caller's terminal emulation.
struct CallerConnection {
  int port = 0;
  Emulation emulation = Emulation::Ascii;
};

// What start-up chose, and the port status the serial-port kit's open left (a FOSSIL driver's
// answer; the door does not read it).
struct StartupResult {
  ConnectionMode mode = ConnectionMode::Local;
  int portStatus = 0;
};

// Read field: the line as typed, or with letters A to Z upper-cased.
enum class FieldLetters { AsTyped, Upper };

// Why the driver shut down, for the door's log: the exit path (Enter, a missing file), the time
// limit, the inactivity limit, the lost carrier, the SysOp's Alt-X or Alt-R, or Alt-H.
enum class EndReason { ExitPath, TimeUp, Idle, CarrierLost, SysopEnded, SysopHungUp };
std::string_view endReasonText(EndReason reason);

class Driver {
 public:
  explicit Driver(Platform& platform);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // What the multitasker and display-adapter probes of start-up get back (the host's answers
  // unless a test sets others before start-up).
  void setProbeAnswers(const MultitaskerAnswers& multitasker, const DisplayAnswers& display);

  // Start-up and end.
  // flowControl goes to the serial-port kit unchanged (0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both);
  // portStatus is the value its open starts from (the interrupt line of a port beyond COM4).
  StartupResult driverStartup(const DriverTables& tables, const CallerConnection& caller,
                              LineAccess access = LineAccess::FossilFirst, int flowControl = 0, int portStatus = 0);
  [[noreturn]] void driverShutdown();
  EndReason endReason() const { return endReason_; }

  // Output to the caller and the local screen.
  void sendText(std::string_view text);
  // Send text of lines known to be plain text lines: the same bytes, the same effect.
  void sendTextLines(TextLines lines);
  void sendLine(std::string_view text);
  void sendWithoutTimeCheck(std::string_view text);
  void sendToModem(std::string_view text);
  void beepCaller();
  void clearScreen();
  void setColour(int foreground, int background);
  void moveCursor(int row, int col);
  void eraseBack(int count);
  void newLines(int count);
  static std::string numberText(long value);
  static std::string& capitaliseName(std::string& name);

  // Input from both keyboards.
  std::string getKey();
  std::string waitForKey();
  bool inputWaiting();
  // Asks for a line of at most `maximum` characters in a field of that width, in the colours
  // given; returns it when the caller presses Enter.
  std::string readField(std::string_view prompt, int foreground, int background, int maximum,
                        FieldLetters letters = FieldLetters::AsTyped);
  void purgeInput();

  // Time limit, inactivity, carrier, status bar.
  void timeCheck();
  void statusRedraw();
  void clearStatusBar();
  void statusMessage(std::string_view text);
  void waitForInput();
  // How long a wait may block before the driver next has something to do: Time check's (the
  // minutes on the status bar change, the warning is due, the time is up) or a look at a carrier
  // that only a look finds lost (at least 1 ms). For the door's own waits too: a wait that ends no
  // sooner wakes the program for nothing.
  int msUntilDriverActs();
  void startTimeLimit();
  [[noreturn]] void timeExceeded();
  [[noreturn]] void noCarrier();

  // SysOp keys, chat, shell, hang-up.
  void pollSysopKeys();
  void chat();
  void dosShell();

  // The driver's own texts (a chat, the SysOp's shell, the time and inactivity warnings) move the
  // caller's screen under the door. The screen as the door left it is kept before the first of
  // them and drawn again, on the caller's and the local screen, once they have been read: at the
  // next key, after kNoticeSeconds without one, or when the door draws on before either. After
  // the key it comes back at the door's next step (what the door draws next goes onto it, a wait
  // draws it first), so a key that clears the screen costs no drawing (a clear screen of the
  // door's drops it). Until the key or the time keepsNotice() is true: a door that redraws by
  // itself (the listing's refresh) waits, so that what the caller must read stays. The warnings
  // are given where the door waits for input, never in the middle of its drawing.
  bool keepsNotice() const;
  static constexpr int kNoticeSeconds = 8;  // driver seconds

  // The local screen, which also records the caller's screen state.
  LocalScreen& localScreen();
  int currentAttribute() const;
  int cursorRow() const;
  int cursorCol() const;
  ConnectionMode connectionMode() const;
  Emulation emulation() const;
  bool localMode() const;
  // The driver's own copies of the tables (entry 16 is on while chat runs).
  const DriverTables& tables() const;
  int multitaskerCode() const;
  std::uint16_t videoSegment() const;  // B000h, B800h or DESQview's buffer
  bool desqview() const;

 private:
  struct State;

  const std::string& str(int entry) const;
  int num(int entry) const;
  // The driver clock: BIOS ticks divided by 18.
  std::int32_t driverClock();
  // From the clock reading `nowMicros`, the milliseconds until the driver clock reads `seconds`
  // driver seconds later (at least 1; at midnight at the latest, when the clock starts again).
  static int msUntilDriverSeconds(std::int64_t nowMicros, std::int64_t seconds);
  // Driver seconds from the reading `driverNow` until Time check acts.
  std::int64_t secondsUntilTimeCheckActs(std::int32_t driverNow) const;
  // A wait of `ms` shortened to the next look at a carrier that only a look finds lost.
  int withCarrierLook(int ms);
  // Writes into the status bar area in the status bar colour, cut at column 80.
  void writeStatus(std::string_view text, int row, int col);
  void clearLocalScreen();
  void showLocal(std::string_view text);
  // A local key: one character, or character 0 and the scan code; empty when none is waiting.
  std::string readLocalKey();
  // A character from the caller, DEL read as backspace; empty when none is waiting.
  std::string readCallerKey();
  void actOnSysopKey(int keyCode);
  // The ends that hang up first (time up, inactivity, Alt-H): the caller's colours are reset
  // before the line drops, so the reset is the last the caller gets, then Driver shutdown.
  [[noreturn]] void hangUpAndShutdown();
  void hangUp();
  // Driver shutdown's first step, the colour reset, on the line and the local screen.
  void resetColours();
  // Driver shutdown after its colour reset.
  [[noreturn]] void closeAndEnd();
  // What the caller was told last (a text with its colour sequences), for the SysOp too: it
  // outlasts the local screen, as the reason the call ended.
  void noteLastWords(std::string_view callerText);
  void chatKey(std::string_view key, std::string& line);

  // The driver's own texts on the caller's screen (notices.cpp). Between beginNotice and
  // endNotice what is sent is the driver's; the screen before the first is kept.
  void beginNotice();
  void endNotice();
  // The time warning Time check found due, where the door waits for input.
  void giveDueWarning();
  // A key has been read: the notice has done its work, and the kept screen comes back at the
  // door's next step.
  void noticeRead();
  // Where the door waits: draws the kept screen again when its time has come (a key was read, or
  // kNoticeSeconds passed).
  void screenBackIfDue();
  void screenBack();
  // Driver seconds from `driverNow` until the kept screen comes back by itself (none: a day).
  std::int64_t secondsUntilScreenBack(std::int32_t driverNow) const;

  // Remembers why the call ends, just before one of the ends runs.
  void endFor(EndReason reason) { endReason_ = reason; }

  Platform& platform_;
  std::unique_ptr<State> state_;
  EndReason endReason_ = EndReason::ExitPath;
};

}  // namespace kivot
