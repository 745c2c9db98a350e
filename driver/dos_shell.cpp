// The SysOp's shell: the caller is told and waits (what he types stays queued in the kit) while
// the console runs the command interpreter; then the status bar comes back and the caller is told.
// The local screen shows the SysOp's text while the interpreter starts, and afterwards what the
// caller sees again; both screens come back to the door's once the caller has read the notice.

#include "driver/driver_state.h"

namespace kivot {

void Driver::dosShell() {
  State& s = *state_;
  s.shellActive = true;
  beginNotice();
  sendLine(std::string(ctl::kCrLf) + str(text::kShellNotice));
  const ScreenImage callerView(s.local);
  // The SysOp's text at the top of a clear screen, the interpreter starting below it.
  clearLocalScreen();
  s.local.setCursor(1, 1);
  showLocal(std::string(ctl::kCrLf) + str(text::kShellLocalText));
  s.local.setCursor(num(entry::kShellCursorRow), 1);

  // On the host the interpreter runs on the terminal's normal screen: the SysOp's text goes there
  // too. The caller's notice leaves first: the shell may last long.
  platform_.comm.flushOutput();
  const bool started =
      platform_.console.runCommandInterpreter(std::string(ctl::kCrLf) + str(text::kShellLocalText)) >= 0;

  callerView.putBack(s.local);
  statusRedraw();
  timeCheck();
  // A missing interpreter is no reason to drop the caller: the SysOp is told and the call goes on.
  if (!started) statusMessage("Could not start the command interpreter");
  sendLine(std::string(ctl::kCrLf) + str(text::kShellReturned) + std::string(ctl::kCrLf));
  s.shellActive = false;
  ++s.sysopSessions;
  endNotice();
}

}  // namespace kivot
