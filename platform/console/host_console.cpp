#include "platform/console/host_console.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include "files/environment.h"
#include "formats/cp437.h"
#include "platform/fd_io.h"

namespace kivot {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = files::environmentValue(name);
  return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

TerminalKind terminalKind() { return terminalKindFor(envOr("TERM", "")); }

bool noColor() { return !envOr("NO_COLOR", "").empty(); }

bool wantsTerminal(const HostConsoleOptions& o) {
  return !o.headless && !o.terminalCarriesCaller && isatty(o.inFd) && isatty(o.outFd);
}

// The terminal opened once more, for our output alone, non-blocking: a terminal that stops
// reading (a frozen remote session) then costs frames, never the program, while the description
// standard output shares with the shell that started us stays blocking. -1 when it cannot be.
int openOwnOutput(const HostConsoleOptions& o) {
  char path[256];
  if (!wantsTerminal(o) || ttyname_r(o.outFd, path, sizeof path) != 0) return -1;
  return open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

std::unique_ptr<TerminalGuard> takeTerminal(const HostConsoleOptions& o, int drawFd, SignalHub* signals) {
  if (!wantsTerminal(o)) return nullptr;
  auto guard = std::make_unique<TerminalGuard>(signals, o.inFd, drawFd, terminalKind());
  if (!guard->active()) return nullptr;
  return guard;
}

// The command interpreter: COMSPEC, else SHELL, else /bin/sh; the value names the program itself
// (no command line: nothing is parsed by a shell).
std::string commandInterpreter() { return envOr("COMSPEC", envOr("SHELL", "/bin/sh")); }

[[noreturn]] void execInterpreter(const std::string& program, const HostConsoleOptions& o, int errorPipe) {
  // As a fresh process would start: default signal actions, nothing blocked, the console on 0 1 2,
  // no other descriptor of ours (the caller's line in particular) handed on.
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTTOU, SIGTTIN, SIGTSTP, SIGCHLD})
    signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  dup2(o.inFd, 0);
  dup2(o.outFd, 1);
  dup2(o.outFd, 2);
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  execvp(argv[0], argv);
  int e = errno;
  (void)!write(errorPipe, &e, sizeof e);
  _exit(127);
}

// Runs the program and waits for it; -1 when it could not be started.
int runAndWait(const std::string& program, const HostConsoleOptions& o) {
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) execInterpreter(program, o, errorPipe[1]);
  close(errorPipe[1]);
  if (pid < 0) {
    close(errorPipe[0]);
    return -1;
  }
  int execErrno = 0;
  ssize_t n;
  do n = read(errorPipe[0], &execErrno, sizeof execErrno);
  while (n < 0 && errno == EINTR);
  close(errorPipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof execErrno)) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A shell that ended badly can leave a job of its own in the terminal's foreground.
void takeForeground(int fd) {
  if (tcgetpgrp(fd) == getpgrp()) return;
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous);
  tcsetpgrp(fd, getpgrp());
  sigaction(SIGTTOU, &previous, nullptr);
}

}  // namespace

HostConsole::HostConsole(const HostConsoleOptions& options, SignalHub* signals)
    : options_(options),
      renderer_(terminalKind(), noColor()),
      ownOutput_(openOwnOutput(options)),
      guard_(takeTerminal(options, drawFd(), signals)),
      keyboard_(guard_ ? options.inFd : -1) {}

HostConsole::~HostConsole() {
  guard_.reset();
  for (const std::string& text : lastingNotes_) writeAll(options_.errFd, cp437ToUtf8(text) + "\n");
}

int HostConsole::drawFd() const { return ownOutput_.get() >= 0 ? ownOutput_.get() : options_.outFd; }

bool HostConsole::writeTerminal(std::string_view bytes) {
  WriteEnd end = writeAllWithin(drawFd(), bytes, options_.stallMs);
  if (end == WriteEnd::Stalled) {
    stalled_ = true;  // what it shows is unknown now
    renderer_.invalidate();
  }
  return end != WriteEnd::Failed;
}

bool HostConsole::terminalReady() {
  if (!stalled_) return true;
  pollfd p{drawFd(), POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  stalled_ = false;
  return true;
}

void HostConsole::goHeadless() {
  if (!guard_) return;
  guard_->abandon();
  guard_.reset();
  keyboard_.detach();
  terminalGone_ = true;
}

void HostConsole::present() {
  if (!guard_) return;
  if (keyboard_.hungUp()) {
    goHeadless();
    return;
  }
  if (!terminalReady()) return;
  if (guard_->takeContinued()) {
    renderer_.invalidate();
    noteRows_ = 0;  // what the terminal shows is unknown: a note too is drawn again
  }
  winsize ws{};
  if (ioctl(options_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row < needRows_ || ws.ws_col < needCols_) {
      showSizeNote(ws.ws_row, ws.ws_col);
      return;
    }
    renderer_.setTerminalSize(ws.ws_row, ws.ws_col);
  }
  sizeNoteShown_ = false;
  frame_.clear();
  renderer_.render(screen_, frame_);
  if (!frame_.empty() && !writeTerminal(frame_)) goHeadless();
}

void HostConsole::requireSize(int rows, int cols, std::string_view program) {
  needRows_ = rows;
  needCols_ = cols;
  needingProgram_ = program;
}

void HostConsole::showSizeNote(int rows, int cols) {
  if (sizeNoteShown_ && rows == noteRows_ && cols == noteCols_) return;
  sizeNoteShown_ = true;
  noteRows_ = rows;
  noteCols_ = cols;
  renderer_.invalidate();  // the screen is drawn whole once the terminal fits
  const std::string note = needingProgram_ + " needs a terminal of at least " + std::to_string(needCols_) + "x" +
                           std::to_string(needRows_) + "; this one is " + std::to_string(cols) + "x" +
                           std::to_string(rows) + ". Make it larger to go on.";
  // Word by word into lines of the terminal's width; a word wider than that is cut.
  std::string frame = "\x1b[0m\x1b[?25l\x1b[2J";
  std::string line;
  int row = 1;
  auto endLine = [&] {
    if (row <= rows) frame += "\x1b[" + std::to_string(row) + ";1H" + line;
    ++row;
    line.clear();
  };
  for (std::size_t at = 0; at < note.size();) {
    std::size_t end = std::min(note.find(' ', at), note.size());
    std::string word = note.substr(at, std::min<std::size_t>(end - at, static_cast<std::size_t>(cols)));
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(cols)) endLine();
    line += (line.empty() ? "" : " ") + word;
  }
  endLine();
  if (!writeTerminal(frame)) goHeadless();
}

void HostConsole::bell() {
  if (guard_ && terminalReady() && !writeTerminal("\a")) goHeadless();
}

void HostConsole::sysopNote(std::string_view text) {
  if (guard_) return;
  // Standard error may be a terminal in raw mode (the caller's own, with KIVOT_COM<n>=stdio),
  // where a bare LF would leave the next line starting below the end of this one.
  writeAll(options_.errFd, cp437ToUtf8(text) + (isatty(options_.errFd) ? "\r\n" : "\n"));
}

void HostConsole::lastingNote(std::string_view text) {
  sysopNote(text);
  if (guard_) lastingNotes_.emplace_back(text);
}

int HostConsole::runCommandInterpreter(std::string_view intro) {
  // Without a console terminal there is nothing to hand over, and a shell must never run on the
  // caller's line.
  if (!guard_) return -1;
  std::string program = commandInterpreter();
  guard_->suspend();
  if (!intro.empty()) writeTerminal(cp437TextToUtf8(intro) + "\r\n");
  // Ctrl-C and Ctrl-\ in the shell reach our process group too; like system(3), let them pass.
  struct sigaction ignore{}, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  int status = runAndWait(program, options_);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  takeForeground(options_.inFd);
  guard_->resume();
  renderer_.invalidate();
  present();
  return status;
}

}  // namespace kivot
