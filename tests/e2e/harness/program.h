#pragma once
// Runs a real program of ours the way a BBS and a SysOp would: its console on a pseudo-terminal
// (or headless, on pipes), the caller on a socket pair, a telnet connection, a second
// pseudo-terminal, or a real telnet client. Both screens are kept through libvterm. Every wait
// pumps both sides and ends when its condition holds, or as soon as what it waits for can no
// longer come (Patience); nothing sleeps for a fixed time.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/vt_screen.h"
#include "tests/support/temp_dir.h"

namespace kivot::e2e {

enum class CallerLine {
  None,          // local mode: no line
  Socket,        // a socket pair, passed as KIVOT_COM<n>=fd:3
  Telnet,        // a socket pair, passed as KIVOT_COM<n>=telnet:3; the harness speaks telnet
  Pty,           // a second pseudo-terminal, KIVOT_COM<n>=/dev/pts/N
  TelnetClient,  // the system's telnet program on a pseudo-terminal, connected over TCP to an
                 // acceptor here that hands the connection over as KIVOT_COM<n>=telnet:3; the
                 // caller's side is that terminal: what the client shows, the keys typed into it
  Stdio,         // the caller on standard input and output, KIVOT_COM<n>=stdio (console headless)
  ConnectBack,   // the harness listens on the loopback and the program connects: tcp:127.0.0.1:<port>
};

// How the program learns which line is the caller's.
enum class LineNamedBy {
  ComPort,    // KIVOT_COM<n>, n the run's comPort
  KivotLine,  // KIVOT_LINE
  DropFile,   // nothing in the environment: the drop file names handle 3, which the line is
              // (a second pseudo-terminal's slave too)
};

// What the caller's terminal takes text as.
enum class CallerCharset {
  Cp437,  // a BBS terminal: every byte a CP437 character
  Utf8,   // a desktop terminal
};

struct RunOptions {
  std::vector<std::string> argv;           // argv[0] is the program's path
  std::map<std::string, std::string> env;  // set on top of a clean environment
  std::string cwd;                         // empty: the test's own
  bool console = true;                     // false: headless (stdin /dev/null, stdout a pipe)
  CallerLine caller = CallerLine::None;
  int comPort = 1;  // which KIVOT_COM<n> names the caller's line
  LineNamedBy lineNamedBy = LineNamedBy::ComPort;
  CallerCharset callerCharset = CallerCharset::Cp437;
  bool callerAnswersCursor = false;  // the caller's terminal answers ESC [ 6 n
  // A Socket or Telnet caller handed over as standard input and output, as inetd, systemd and
  // socat hand over a connection (the console is then headless).
  bool callerOnStdio = false;
  int rows = 25, cols = 80;  // console size
};

// Default time-out of the waits: generous, so a loaded machine is slower, not flaky.
inline constexpr std::chrono::milliseconds kWait{60000};
// A wait of the default patience gives up once nothing the program shows (either screen, its
// standard error) has changed for this long while it runs: longer than any pause of the door's
// own (its refresh every five seconds), with room for a loaded machine. Once the program has
// ended, kStillAfterEnd is enough: only what others still relay can come then.
inline constexpr std::chrono::milliseconds kStill{10000};
inline constexpr std::chrono::milliseconds kStillAfterEnd{3000};

// How long a wait waits. The default (what a wait gets without a time-out) waits up to kWait,
// but gives up as soon as what it waits for cannot come any more: at once when the program has
// ended and what it wrote is read to the end, after kStillAfterEnd when others still hold a side
// open, after kStill when the program runs and shows nothing new; and then it says on standard
// error what it saw (both screens, standard error, how the program stands), so a broken change
// fails in seconds with its evidence. A time-out given (any duration) is waited out as it is, for
// a test that waits for a time of the program's own or for something not to come; a wait for a
// program that has ended and is read to the end still ends at once.
struct Patience {
  constexpr Patience() = default;
  template <class Rep, class Period>
  constexpr Patience(std::chrono::duration<Rep, Period> timeout)
      : limit(std::chrono::ceil<std::chrono::milliseconds>(timeout)), untilStill(false) {}
  std::chrono::milliseconds limit = kWait;
  bool untilStill = true;
};

class Program {
 public:
  explicit Program(RunOptions options);
  ~Program();  // kills a program still running
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The SysOp's side.
  void sendConsole(std::string_view bytes);
  // Closes the console's terminal (the SysOp closes the window): the kernel hangs it up.
  void hangUpConsole();
  // The SysOp resizes the console's window: the kernel tells the program with SIGWINCH.
  void resizeConsole(int rows, int cols);
  const VtScreen& console() const { return *console_; }
  const std::string& consoleBytes() const { return consoleRaw_; }  // everything drawn, raw
  const std::string& stdoutBytes() const { return consoleRaw_; }   // headless: standard output
  const std::string& stderrBytes() const { return stderr_; }
  bool waitConsole(std::string_view utf8, Patience patience = {});

  // The caller's side (the bytes as they crossed the line, CP437 or UTF-8 as the caller's charset
  // is; telnet commands taken out).
  void sendCaller(std::string_view bytes);     // telnet: 255 doubled
  void sendCallerRaw(std::string_view bytes);  // exactly these bytes
  const VtScreen& caller() const { return *caller_; }
  const std::string& callerBytes() const { return callerRaw_; }
  const std::string& callerTelnetCommands() const { return telnetCommands_; }
  bool waitCaller(std::string_view utf8, Patience patience = {});        // on the screen
  bool waitCallerBytes(std::string_view bytes, Patience patience = {});  // in the raw stream
  // Closes the caller's end of the line (the caller hangs up).
  void hangUpCaller();
  // From now on nothing is read from the caller's line (a caller who stopped reading).
  void stopReadingCaller() { callerPaused_ = true; }
  // True once the program has closed or hung up the caller's line.
  bool callerLineClosed() const { return callerClosed_; }
  bool waitCallerLineClosed(Patience patience = {});

  // Pumps both sides until pred() holds; false once it cannot any more (Patience).
  bool waitUntil(const std::function<bool()>& pred, Patience patience = {});
  // Pumps both sides until the program ends; its exit code (128 + signal when killed), or empty
  // on time-out.
  std::optional<int> waitExit(Patience patience = {});
  bool running() const { return !exitCode_.has_value(); }
  // The signal that killed the program (0 when it exited, whatever its status).
  int killedBy() const { return killedBy_; }
  pid_t pid() const { return pid_; }
  // The console's terminal modes after the end (to check that they were put back).
  bool consoleInRawMode() const;
  // The caller's line when it is a pseudo-terminal: the slave's path.
  const std::string& callerPtyPath() const { return callerPtyPath_; }

  // Pumps once: reads what is there, waiting at most `ms` for something to arrive.
  void pump(int ms);

 private:
  void start();
  // Starts the telnet client and returns the connection it made to us.
  int connectTelnetClient();
  // Each reads what is there until about `budget` bytes are taken: a program that writes without a
  // pause must not keep a wait from looking at its condition and its time-out.
  void readConsole(std::size_t budget);
  void readStderr(std::size_t budget);
  void readCaller(std::size_t budget);
  void readAll(std::size_t budget);
  void decodeTelnet(std::string_view bytes);
  // What reaches the caller's terminal: onto its screen, and its answers back onto the line.
  void showCaller(std::string_view bytes);
  void reap(bool block);
  void acceptCaller();
  bool nothingMoreToCome() const;
  void programEnded();
  // What the program shows now: both screens and its standard error.
  std::string shown() const;
  // Says on standard error why a wait gave up and what it saw.
  void reportGivingUp(std::string_view why, std::chrono::steady_clock::duration waited) const;

  RunOptions opt_;
  pid_t pid_ = -1;
  int pidFd_ = -1;
  int consoleFd_ = -1;     // pty master, or stdout pipe when headless
  int consoleSlave_ = -1;  // kept until the end, when its modes are read and it is closed
  int stderrFd_ = -1;
  int callerFd_ = -1;     // our end of the caller's line
  int callerSlave_ = -1;  // the pty slave we keep open until hang-up
  pid_t clientPid_ = -1;  // the telnet client, for CallerLine::TelnetClient
  int listenFd_ = -1;     // ConnectBack: listening until the program has connected
  std::string callerPtyPath_;
  bool callerClosed_ = false;
  bool callerPaused_ = false;
  // Each side read to its end (end of file, or the hang-up of a pseudo-terminal whose every
  // other holder is gone): after the program's end, nothing more can come from it.
  bool consoleEnded_ = false, stderrEnded_ = false, callerEnded_ = false;
  bool consoleRawAtEnd_ = false;
  std::optional<int> exitCode_;
  int killedBy_ = 0;
  std::unique_ptr<kivot::testing::TempDir> runDir_;  // KIVOT_RUN when the test sets none
  std::unique_ptr<VtScreen> console_;
  std::unique_ptr<VtScreen> caller_;
  std::string consoleRaw_, stderr_, callerRaw_, telnetCommands_;
  std::string telnetPending_;
};

using kivot::testing::TempDir;

// Pumps every program given until pred() holds; false when the time-out passes first.
bool waitAll(std::initializer_list<Program*> programs, const std::function<bool()>& pred,
             std::chrono::milliseconds timeout = kWait);

// How many times `what` stands in `text`.
int countOf(std::string_view text, std::string_view what);

// Keys as a console terminal sends them.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H", kEnd = "\x1b[F", kInsert = "\x1b[2~", kDelete = "\x1b[3~";
inline constexpr std::string_view kBackspace = "\x7f";
inline std::string alt(char key) { return std::string("\x1b") + key; }
}  // namespace keys

}  // namespace kivot::e2e
