#include "platform/console/host_console.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// Standard output is a terminal of the SysOp's that standard error does not reach.
bool outputTerminalBesidesErrors(const HostConsoleOptions& o) {
  if (o.terminalCarriesCaller || !isatty(o.outFd)) return false;
  struct stat out {
  }, err{};
  if (fstat(o.outFd, &out) != 0) return false;
  return fstat(o.errFd, &err) != 0 || !S_ISCHR(err.st_mode) || err.st_rdev != out.st_rdev;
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

// On an attached terminal (which is nobody's controlling terminal) the interpreter gets a session
// of its own with that terminal as its controlling one, so that its job control works there.
[[noreturn]] void execInterpreter(const std::string& program, int inFd, int outFd, bool ownSession, int errorPipe) {
  // As a fresh process would start: default signal actions, nothing blocked, the console on 0 1 2,
  // no other descriptor of ours (the caller's line in particular) handed on.
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTTOU, SIGTTIN, SIGTSTP, SIGCHLD}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  dup2(inFd, 0);
  dup2(outFd, 1);
  dup2(outFd, 2);
  if (ownSession) {
    setsid();
    ioctl(0, TIOCSCTTY, 0);
    // Back to blocking for the interpreter: the flag is the open description's, shared with it.
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) & ~O_NONBLOCK);
  }
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  execvp(argv[0], argv);
  int e = errno;
  (void)!write(errorPipe, &e, sizeof e);
  _exit(127);
}

// Runs the program and waits for it; -1 when it could not be started.
int runAndWait(const std::string& program, int inFd, int outFd, bool ownSession) {
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) execInterpreter(program, inFd, outFd, ownSession, errorPipe[1]);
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
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous);
  tcsetpgrp(fd, getpgrp());
  sigaction(SIGTTOU, &previous, nullptr);
}

}  // namespace

// Room for several whole frames behind a terminal that reads slowly; past it, frames are dropped
// and the next one drawn whole.
constexpr std::size_t kPendingLimit = 256 * 1024;

HostConsole::HostConsole(const HostConsoleOptions& options, SignalHub* signals)
    : options_(options),
      renderer_(terminalKind(), noColor()),
      signals_(signals),
      ownOutput_(openOwnOutput(options)),
      guard_(takeTerminal(options, drawFd(), signals)),
      keyboard_(guard_ ? options.inFd : -1),
      notesOnOutput_(options.headless && outputTerminalBesidesErrors(options)) {}

HostConsole::~HostConsole() {
  detachTerminal();
  guard_.reset();
  for (const std::string& text : lastingNotes_) writeAll(options_.errFd, cp437ToUtf8(text) + "\n");
}

int HostConsole::drawFd() const {
  if (attached()) return attachedFd_;
  return ownOutput_.get() >= 0 ? ownOutput_.get() : options_.outFd;
}

bool HostConsole::writeTerminal(std::string_view bytes) {
  if (attached()) return writeAttached(bytes);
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

void HostConsole::flushPending() {
  while (!pending_.empty()) {
    ssize_t n = write(attachedFd_, pending_.data(), pending_.size());
    if (n > 0) {
      pending_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      pending_.clear();  // gone: the keyboard finds out and the console lets it go
      return;
    }
  }
}

bool HostConsole::writeAttached(std::string_view bytes) {
  flushPending();
  if (pending_.size() + bytes.size() > kPendingLimit) {
    renderer_.invalidate();  // this frame is lost; the next one is drawn whole
    return true;
  }
  pending_.append(bytes);
  flushPending();
  return true;
}

bool HostConsole::attachTerminal(int fd, std::string_view term) {
  OwnedFd passed(fd);
  if (guard_ || fd < 0 || !isatty(fd)) return false;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const TerminalKind kind = terminalKindFor(std::string(term));
  auto guard = std::make_unique<TerminalGuard>(signals_, fd, fd, kind);
  if (!guard->active()) return false;
  attachedFd_ = passed.release();
  guard_ = std::move(guard);
  renderer_ = ScreenRenderer(kind, noColor());
  keyboard_.attach(attachedFd_);
  pending_.clear();
  stalled_ = false;
  return true;
}

void HostConsole::detachTerminal() {
  if (!attached()) return;
  // A terminal that stopped taking output would only hold the call up with the sequences that
  // put it back; kivotspy puts its own terminal back anyway.
  flushPending();
  if (!pending_.empty() || keyboard_.hungUp()) guard_->abandon();
  guard_.reset();
  keyboard_.detach();
  pending_.clear();
  ::close(attachedFd_);
  attachedFd_ = -1;
}

void HostConsole::goHeadless() {
  if (attached()) {
    detachTerminal();  // the SysOp's terminal went away; the console of the call stays
    return;
  }
  if (!guard_) return;
  guard_->abandon();
  guard_.reset();
  keyboard_.detach();
  terminalGone_ = true;
}

void HostConsole::present() {
  if (!guard_) return;
  if (attached()) flushPending();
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
  if (ioctl(sizeFd(), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row < needRows_ || ws.ws_col < needCols_) {
      showSizeNote(ws.ws_row, ws.ws_col);
      return;
    }
    renderer_.setTerminalSize(ws.ws_row, ws.ws_col);
    renderer_.setFootnote(cutOffNote(ws.ws_row, ws.ws_col));
  }
  sizeNoteShown_ = false;
  frame_.clear();
  renderer_.render(screen_, frame_);
  if (!frame_.empty() && !writeTerminal(frame_)) goHeadless();
}

std::string HostConsole::cutOffNote(int rows, int cols) const {
  // A program that needs the whole screen shows a note of its own; an attached terminal is told
  // by kivotspy.
  if (needRows_ > 0 || attached() || (rows >= kScreenRows && cols >= kScreenCols)) return {};
  const char* lost = rows < kScreenRows ? (cols < kScreenCols ? "last rows and columns" : "last rows") : "last columns";
  return "Terminal " + std::to_string(cols) + "x" + std::to_string(rows) + " is smaller than the " +
         std::to_string(kScreenCols) + "x" + std::to_string(kScreenRows) + " screen: its " + lost + " are not shown";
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
  // An attached terminal is not where standard error goes: the notes still go there.
  if (guard_ && !attached()) return;
  // Standard error may be a terminal in raw mode (the caller's own, with KIVOT_COM<n>=stdio),
  // where a bare LF would leave the next line starting below the end of this one.
  writeAll(options_.errFd, cp437ToUtf8(text) + (isatty(options_.errFd) ? "\r\n" : "\n"));
  if (notesOnOutput_) writeAll(options_.outFd, cp437ToUtf8(text) + "\r\n");
}

void HostConsole::lastingNote(std::string_view text) {
  sysopNote(text);
  if (guard_ && !attached()) lastingNotes_.emplace_back(text);
}

int HostConsole::runCommandInterpreter(std::string_view intro) {
  // Without a console terminal there is nothing to hand over, and a shell must never run on the
  // caller's line.
  if (!guard_) return -1;
  std::string program = commandInterpreter();
  if (attached()) flushPending();
  guard_->suspend();
  if (!intro.empty()) writeTerminal(cp437TextToUtf8(intro) + "\r\n");
  if (attached()) flushPending();  // what has no room yet stays before the interpreter's output
  // Ctrl-C and Ctrl-\ in the shell reach our process group too; like system(3), let them pass.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  const int fd = inFd();
  int status = runAndWait(program, fd, attached() ? fd : options_.outFd, attached());
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (attached())
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);  // the interpreter had it blocking
  else
    takeForeground(fd);
  guard_->resume();
  // Drawn whole at the next present, once the program has put its screen in order after the
  // interpreter (the text shown while it started is no longer wanted).
  renderer_.invalidate();
  return status;
}

}  // namespace kivot
