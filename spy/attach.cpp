#include "spy/attach.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "edge/program_edge.h"
#include "formats/cp437.h"
#include "formats/visible_controls.h"
#include "platform/fd_io.h"
#include "platform/platform.h"
#include "platform/screen/terminal_guard.h"
#include "platform/spy/run_dir.h"
#include "spy/door_info.h"
#include "spy/node_socket.h"

namespace kivot::spy {

namespace {

constexpr int kWelcomeMs = 5000;
// After Detach, how long the door may take to let the terminal go before kivotspy goes anyway.
constexpr int kDetachMs = 2000;
// The door's screen: what a terminal needs to show all of it.
constexpr int kDoorRows = 25, kDoorCols = 80;
// The SysOp's chat key as a terminal sends it: Alt-C.
constexpr std::string_view kChatKey = "\x1b"
                                      "c";

struct PseudoTerminal {
  int master = -1, slave = -1;
};

std::optional<PseudoTerminal> openPseudoTerminal(int sizeFrom) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return std::nullopt;
  char name[128];
  int slave = -1;
  if (grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0)
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    close(master);
    return std::nullopt;
  }
  winsize ws{};
  if (ioctl(sizeFrom, TIOCGWINSZ, &ws) == 0) ioctl(master, TIOCSWINSZ, &ws);
  return PseudoTerminal{master, slave};
}

// What a watch runs on: the door's socket, the pseudo-terminal's master, who is on the node.
struct Connection {
  Connection(int socketFd, int masterFd, std::string who)
      : socket(socketFd), master(masterFd), caller(std::move(who)) {}
  OwnedFd socket;
  OwnedFd master;
  std::string caller;  // CP437, as the door said it
};

WatchEnd refused(std::string words) { return {WatchEnd::Kind::Refused, "kivotspy: " + std::move(words), 0}; }

// Connects to the door, passes it the pseudo-terminal and waits for its welcome; the refusal in
// `why` when it cannot.
std::unique_ptr<Connection> connectAndPass(const AttachRun& run, WatchEnd& why) {
  const std::string nodeText = std::to_string(run.node);
  if (!isatty(run.inFd) || !isatty(run.outFd)) {
    why = refused("watching a node needs a terminal on standard input and output");
    return nullptr;
  }
  // The directory and the door are judged before anything is sent, the terminal least of all.
  OpenedRunDirectory opened = openRunDirectory(run.runDirectory, run.runDirectoryOwner);
  if (opened.missing) {
    why = refused("no door is running on node " + nodeText + " (no " + run.runDirectory + ")");
    return nullptr;
  }
  if (!opened.directory) {
    why = refused(opened.problem);
    return nullptr;
  }
  NodeConnection connection = connectNode(*opened.directory, run.node);
  OwnedFd socketFd(connection.fd);
  if (socketFd.get() < 0) {
    why = refused((connection.refused ? "refused: " : "") + connection.problem);
    return nullptr;
  }
  auto pty = openPseudoTerminal(run.inFd);
  if (!pty) {
    why = refused(std::string("no pseudo-terminal: ") + std::strerror(errno));
    return nullptr;
  }
  OwnedFd master(pty->master);
  {
    // The door holds it from now on. A door that refused us at once has closed its end, but its
    // answer is there to read.
    OwnedFd slave(pty->slave);
    sendMessage(socketFd.get(), {MessageKind::Attach, {run.term}}, slave.get());
  }
  auto answer = awaitMessage(socketFd.get(), kWelcomeMs);
  if (!answer) {
    why = refused("the door of node " + nodeText + " did not answer");
    return nullptr;
  }
  if (answer->kind == MessageKind::Busy) {
    why = refused("node " + nodeText + " is watched by " + doorText(answer->fields[0]));
    return nullptr;
  }
  if (answer->kind != MessageKind::Welcome) {
    const std::string said = answer->kind == MessageKind::Refused ? answer->fields[0] : "the door said something else";
    why = refused("node " + nodeText + ": " + doorText(said));
    return nullptr;
  }
  if (run.chat) (void)!write(master.get(), kChatKey.data(), kChatKey.size());
  return std::make_unique<Connection>(socketFd.release(), master.release(), answer->fields[0]);
}

// What names the watch on the SysOp's own terminal: the window's title, and the row below the
// door's screen where there is one. The door's renderer draws rows 1 to 25 only, and clears the
// whole terminal only as it draws it anew: the row is written again after each such clear, with the
// cursor and the pen put back as the door left them.
class SysopLine {
 public:
  SysopLine(const AttachRun& run, const std::string& caller)
      : run_(run),
        caller_(cp437ToUtf8(visibleControls(caller))),
        titled_(terminalKindFor(run.term) == TerminalKind::Xterm) {
    if (titled_) write("\x1b[22;0t");  // the title as it was, kept to be put back
  }
  ~SysopLine() {
    if (titled_) write("\x1b[23;0t");
  }
  SysopLine(const SysopLine&) = delete;
  SysopLine& operator=(const SysopLine&) = delete;

  void resized(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    if (titled_) write("\x1b]2;" + text() + "\x07");
    drawRow();
  }

  void afterDoorOutput(std::string_view bytes) {
    std::string joint = tail_;
    joint.append(bytes.substr(0, std::min(bytes.size(), kTail)));
    const bool cleared = clears(joint) || clears(bytes);
    tail_ += bytes.substr(bytes.size() > kTail ? bytes.size() - kTail : 0);
    tail_.erase(0, tail_.size() > kTail ? tail_.size() - kTail : 0);
    if (cleared) drawRow();
  }

 private:
  static constexpr std::size_t kTail = 7;  // a clear split between two reads is still seen
  static bool clears(std::string_view bytes) {
    return bytes.find("\x1b[2J") != std::string_view::npos || bytes.find("\x1b[?1049h") != std::string_view::npos;
  }

  std::string text() const {
    std::string t = "kivotspy: node " + std::to_string(run_.node);
    if (!caller_.empty()) t += ", " + caller_;
    t += " - Ctrl-] detaches";
    if (std::string note = cutOffNote(rows_, cols_); !note.empty()) t += " - " + note;
    return t;
  }
  void drawRow() {
    if (rows_ <= kDoorRows) return;
    write("\x1b"
          "7\x1b[" +
          std::to_string(kDoorRows + 1) + ";1H\x1b[0;7m " + text() +
          "\x1b[K\x1b[0m\x1b"
          "8");
  }
  void write(std::string_view bytes) const { writeAll(run_.outFd, bytes); }

  const AttachRun& run_;
  std::string caller_;
  bool titled_;
  int rows_ = 0, cols_ = 0;
  std::string tail_;
};

class Relay {
 public:
  Relay(const AttachRun& run, Connection& connection)
      : run_(run), socket_(connection.socket.get()), master_(connection.master.get()), line_(run, connection.caller) {
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  WatchEnd run(SignalHub& hub) {
    for (;;) {
      if (hub.endRequested() && !detaching_) askDetach(WatchEnd::Kind::Signal);
      resize();
      // A descriptor of -1 is left out of the poll.
      pollfd fds[3] = {
          {socket_, POLLIN, 0}, {masterOpen_ ? master_ : -1, POLLIN, 0}, {detaching_ ? -1 : run_.inFd, POLLIN, 0}};
      int timeout = detaching_ ? msUntil(detachDeadline_) : -1;
      if (detaching_ && timeout == 0) return ended(afterDetach_);
      if (poll(fds, 3, timeout) < 0) {
        if (errno == EINTR) continue;
        return ended(WatchEnd::Kind::DoorGone);
      }
      if (fds[1].revents) copyFromDoor();
      if (fds[2].revents) copyFromSysop();
      if (fds[0].revents) {
        Received got = receiveMessage(socket_);
        if (got.fd >= 0) close(got.fd);
        if (got.status == Received::Status::Nothing) continue;
        copyFromDoor();  // what the door drew before it said so
        if (got.status == Received::Status::Message && got.message.kind == MessageKind::Detached)
          return ended(detaching_ ? afterDetach_ : WatchEnd::Kind::Detached);
        if (got.status == Received::Status::Message && got.message.kind == MessageKind::Ended) {
          how_ = got.message.fields[0];
          return ended(WatchEnd::Kind::CallEnded);
        }
        return ended(WatchEnd::Kind::DoorGone);
      }
    }
  }

 private:
  WatchEnd ended(WatchEnd::Kind kind) const {
    const std::string node = std::to_string(run_.node);
    switch (kind) {
      case WatchEnd::Kind::Detached:
        return {kind, "kivotspy: detached from node " + node + "; the call goes on", 0};
      case WatchEnd::Kind::CallEnded: {
        std::string words = endedWords(how_);
        return {kind, "kivotspy: the call on node " + node + " has ended" + (words.empty() ? "" : ": " + words), 0};
      }
      case WatchEnd::Kind::DoorGone:
        return {kind, "kivotspy: the door of node " + node + " went away", 0};
      case WatchEnd::Kind::Refused:
      case WatchEnd::Kind::TerminalGone:
      case WatchEnd::Kind::Signal:
        break;
    }
    return {kind, "", 0};
  }

  void askDetach(WatchEnd::Kind after) {
    detaching_ = true;
    afterDetach_ = after;
    detachDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDetachMs);
    if (!sendMessage(socket_, {MessageKind::Detach, {}})) detachDeadline_ = std::chrono::steady_clock::now();
  }

  void resize() {
    winsize ws{};
    if (ioctl(run_.inFd, TIOCGWINSZ, &ws) == 0 && (ws.ws_row != size_.ws_row || ws.ws_col != size_.ws_col)) {
      const bool first = size_.ws_row == 0;
      size_ = ws;
      ioctl(master_, TIOCSWINSZ, &ws);
      // The door is nobody's session there, so no SIGWINCH tells it: this does.
      if (!first) sendMessage(socket_, {MessageKind::Resized, {}});
      line_.resized(ws.ws_row, ws.ws_col);
    }
  }

  void copyFromDoor() {
    char buf[16384];
    while (masterOpen_) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        const std::string_view bytes(buf, static_cast<std::size_t>(n));
        writeAll(run_.outFd, bytes);
        line_.afterDoorOutput(bytes);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // EAGAIN: all read; EIO: the door let its end go.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) masterOpen_ = false;
        return;
      }
    }
  }

  void copyFromSysop() {
    char buf[1024];
    ssize_t n = read(run_.inFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      askDetach(WatchEnd::Kind::TerminalGone);  // the SysOp's own terminal went away
      return;
    }
    std::string_view keys(buf, static_cast<std::size_t>(n));
    std::size_t detach = keys.find(kDetachKey);
    // Keys the door has no room for are lost, as on a keyboard typed into a busy machine.
    if (masterOpen_) (void)!write(master_, keys.data(), std::min(detach, keys.size()));
    if (detach != std::string_view::npos) askDetach(WatchEnd::Kind::Detached);
  }

  const AttachRun& run_;
  int socket_, master_;
  SysopLine line_;
  bool masterOpen_ = true;
  bool detaching_ = false;
  WatchEnd::Kind afterDetach_ = WatchEnd::Kind::Detached;
  std::chrono::steady_clock::time_point detachDeadline_;
  winsize size_{};
  std::string how_;  // how the call ended, as the door said
};

winsize terminalSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  return ws;
}

}  // namespace

std::string cutOffNote(int rows, int cols) {
  if (rows <= 0 || cols <= 0 || (rows >= kDoorRows && cols >= kDoorCols)) return {};
  std::string cut;
  if (rows < kDoorRows)
    cut = rows == kDoorRows - 1 ? "row 25 (the status bar)"
                                : "rows " + std::to_string(rows + 1) + " to 25 (the status bar among them)";
  if (cols < kDoorCols) {
    if (!cut.empty()) cut += " and ";
    cut += "columns " + std::to_string(cols + 1) + " to 80";
  }
  return "this terminal is " + std::to_string(cols) + "x" + std::to_string(rows) + ": " + cut +
         " of the door's 80x25 are cut off";
}

WatchEnd watchNode(const AttachRun& run, SignalHub& hub) {
  WatchEnd why;
  std::unique_ptr<Connection> connection = connectAndPass(run, why);
  if (!connection) return why;
  WatchEnd end = Relay(run, *connection).run(hub);
  if (end.kind == WatchEnd::Kind::Signal) end.signal = hub.endRequested();
  return end;
}

int attachToNode(const AttachRun& run) {
  WatchEnd why;
  std::unique_ptr<Connection> connection = connectAndPass(run, why);
  if (!connection) {
    run.err << why.words << "\n";
    return edge::kExitFailure;
  }
  // On the terminal's own screen, where it stays once the watch is over.
  const winsize size = terminalSize(run.inFd);
  std::string watching = "kivotspy: watching node " + std::to_string(run.node);
  if (!connection->caller.empty()) watching += " (" + cp437ToUtf8(visibleControls(connection->caller)) + ")";
  watching += "; Ctrl-] detaches";
  if (std::string note = cutOffNote(size.ws_row, size.ws_col); !note.empty()) watching += "; " + note;
  run.err << watching << "\n";
  run.err.flush();

  WatchEnd end;
  {
    SignalHub hub;
    TerminalGuard guard(&hub, run.inFd, run.outFd, terminalKindFor(run.term));
    hub.answerEndRequests();
    end = Relay(run, *connection).run(hub);
    if (end.kind == WatchEnd::Kind::Signal) end.signal = hub.endRequested();
  }
  if (!end.words.empty()) run.err << end.words << "\n";
  switch (end.kind) {
    case WatchEnd::Kind::Detached:
    case WatchEnd::Kind::CallEnded:
      return edge::kExitDone;
    case WatchEnd::Kind::Signal:
      throw endBySignal(end.signal);
    case WatchEnd::Kind::Refused:
    case WatchEnd::Kind::DoorGone:
    case WatchEnd::Kind::TerminalGone:
      break;
  }
  return edge::kExitFailure;
}

}  // namespace kivot::spy
