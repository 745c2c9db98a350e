#pragma once
// The SysOp's console on the host. When standard input and output are a terminal that does not
// carry the caller, the text screen is drawn there (ScreenRenderer, under a TerminalGuard) and the
// local keys are read there (HostKeyboard). Otherwise, or once that terminal hangs up, the console
// is headless: the screen is kept but drawn nowhere, no key arrives, notes go to standard error.
// A headless console can be given a terminal later (kivotspy's, passed over the node's socket):
// it draws there and reads the keys there, exactly as on a terminal of its own, until it is let
// go or goes away; then it is headless again, the call going on.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/fd_io.h"
#include "platform/keyboard/host_keyboard.h"
#include "platform/screen/screen_renderer.h"
#include "platform/screen/terminal_guard.h"
#include "platform/signal_hub.h"

namespace kivot {

struct HostConsoleOptions {
  // The terminal on standard input and output carries the caller (KIVOT_COM<n>=stdio, or the
  // line's own device): it is not the SysOp's, so the console is headless.
  bool terminalCarriesCaller = false;
  // A program without a local screen. Its notes still reach the SysOp's terminal on standard
  // output (when that is one and does not carry the caller) besides standard error, where that
  // is not the same terminal: with standard error sent to a log the SysOp still reads them.
  bool headless = false;
  int inFd = 0, outFd = 1, errFd = 2;
  // How long a draw waits on a terminal that takes nothing (a frozen remote session) before it
  // gives the frame up; nothing more is drawn until the terminal has room again.
  int stallMs = 10000;
};

class HostConsole final : public Console {
 public:
  // Reads TERM (which terminal family) and NO_COLOR (draw as a monochrome display). signals: where
  // the terminal's guard registers, so that a signal that ends the program puts the terminal back.
  explicit HostConsole(const HostConsoleOptions& options = {}, SignalHub* signals = nullptr);
  ~HostConsole() override;
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  TextScreen& screen() override { return screen_; }
  Keyboard& keyboard() override { return keyboard_; }
  bool headless() const override { return !guard_; }
  void present() override;
  void bell() override;
  void requireSize(int rows, int cols, std::string_view program) override;
  bool showsScreen() const override { return !sizeNoteShown_; }
  void sysopNote(std::string_view text) override;
  void lastingNote(std::string_view text) override;
  // An attached terminal that went away is let go at the next draw; the console's own is not gone.
  bool terminalGone() const override { return terminalGone_ || (keyboard_.hungUp() && !attached()); }
  using Console::runCommandInterpreter;
  int runCommandInterpreter(std::string_view intro) override;

  // Takes the terminal `fd` (the console's now; `term` is its TERM) when the console is headless
  // and has no terminal of its own; false, with fd closed, when it cannot.
  bool attachTerminal(int fd, std::string_view term);
  // Puts the attached terminal back as it was found and lets it go; headless again.
  void detachTerminal();
  bool attached() const { return attachedFd_ >= 0; }
  // True when the console started on a terminal of its own (nothing can attach to it then).
  bool hasOwnTerminal() const { return guard_ && !attached(); }
  // Output for the attached terminal that it had no room for yet; flushPending() sends what fits.
  bool outputPending() const { return !pending_.empty(); }
  int attachedFd() const { return attachedFd_; }
  void flushPending();

 private:
  int drawFd() const;
  int inFd() const { return attached() ? attachedFd_ : options_.inFd; }
  int sizeFd() const { return attached() ? attachedFd_ : options_.outFd; }
  // For the attached terminal: what does not fit waits in a bounded buffer; never a wait.
  bool writeAttached(std::string_view bytes);
  // False when the terminal is gone. One that takes nothing for the stall limit costs the frame.
  bool writeTerminal(std::string_view bytes);
  // After a stall, nothing is written until the terminal has room again; the next frame is whole.
  bool terminalReady();
  void goHeadless();
  // The note of the size needed, drawn once for each size the terminal has while too small.
  void showSizeNote(int rows, int cols);
  // The line on a terminal too small for the whole screen that says so (empty: none).
  std::string cutOffNote(int rows, int cols) const;

  HostConsoleOptions options_;
  TextScreen screen_;
  ScreenRenderer renderer_;
  SignalHub* signals_;
  // Before the guard: drawFd() reads it while the guard is made.
  int attachedFd_ = -1;                   // owned: the terminal attached, non-blocking
  std::string pending_;                   // the attached terminal's output that had no room yet
  OwnedFd ownOutput_;                     // the terminal opened for our output alone; -1: none
  std::unique_ptr<TerminalGuard> guard_;  // null: headless
  HostKeyboard keyboard_;
  std::string frame_;
  bool stalled_ = false;
  bool terminalGone_ = false;
  int needRows_ = 0, needCols_ = 0;  // 0: draw whatever fits
  std::string needingProgram_;
  bool sizeNoteShown_ = false;
  int noteRows_ = 0, noteCols_ = 0;        // the size the note was drawn for
  std::vector<std::string> lastingNotes_;  // for standard error once the terminal is given back
  bool notesOnOutput_ = false;             // a headless program's notes go to standard output too
};

}  // namespace kivot
