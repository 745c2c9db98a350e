#include "spy/attach.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/fd_io.h"
#include "platform/screen/terminal_guard.h"
#include "platform/signal_hub.h"
#include "spy/node_socket.h"

namespace kivot::spy {

namespace {

constexpr int kWelcomeMs = 5000;
// After Detach, how long the door may take to let the terminal go before kivotspy goes anyway.
constexpr int kDetachMs = 2000;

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

// What ended the copying.
enum class End { Detached, CallEnded, DoorGone, TerminalGone, Signal };

class Relay {
 public:
  Relay(const AttachRun& run, int socketFd, int master) : run_(run), socket_(socketFd), master_(master) {
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  End run(SignalHub& hub) {
    for (;;) {
      if (hub.endRequested() && !detaching_) askDetach(End::Signal);
      resize();
      // A descriptor of -1 is left out of the poll.
      pollfd fds[3] = {
          {socket_, POLLIN, 0}, {masterOpen_ ? master_ : -1, POLLIN, 0}, {detaching_ ? -1 : run_.inFd, POLLIN, 0}};
      int timeout = detaching_ ? msUntil(detachDeadline_) : -1;
      if (detaching_ && timeout == 0) return afterDetach_;
      if (poll(fds, 3, timeout) < 0) {
        if (errno == EINTR) continue;
        return End::DoorGone;
      }
      if (fds[1].revents) copyFromDoor();
      if (fds[2].revents) copyFromSysop();
      if (fds[0].revents) {
        Received got = receiveMessage(socket_);
        if (got.fd >= 0) close(got.fd);
        if (got.status == Received::Status::Nothing) continue;
        copyFromDoor();  // what the door drew before it said so
        if (got.status == Received::Status::Message && got.message.kind == MessageKind::Detached)
          return detaching_ ? afterDetach_ : End::Detached;
        if (got.status == Received::Status::Message && got.message.kind == MessageKind::Ended) return End::CallEnded;
        return End::DoorGone;
      }
    }
  }

 private:
  void askDetach(End after) {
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
    }
  }

  void copyFromDoor() {
    char buf[16384];
    while (masterOpen_) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        writeAll(run_.outFd, std::string_view(buf, static_cast<std::size_t>(n)));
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
      askDetach(End::TerminalGone);  // the SysOp's own terminal went away
      return;
    }
    std::string_view keys(buf, static_cast<std::size_t>(n));
    std::size_t detach = keys.find(kDetachKey);
    // Keys the door has no room for are lost, as on a keyboard typed into a busy machine.
    if (masterOpen_) (void)!write(master_, keys.data(), std::min(detach, keys.size()));
    if (detach != std::string_view::npos) askDetach(End::Detached);
  }

  const AttachRun& run_;
  int socket_, master_;
  bool masterOpen_ = true;
  bool detaching_ = false;
  End afterDetach_ = End::Detached;
  std::chrono::steady_clock::time_point detachDeadline_;
  winsize size_{};
};

}  // namespace

int attachToNode(const AttachRun& run) {
  const std::string nodeText = std::to_string(run.node);
  if (!isatty(run.inFd) || !isatty(run.outFd)) {
    run.err << "kivotspy: watching a node needs a terminal on standard input and output\n";
    return 1;
  }
  // The directory and the door are judged before anything is sent, the terminal least of all.
  OpenedRunDirectory opened = openRunDirectory(run.runDirectory, run.runDirectoryOwner);
  if (opened.missing) {
    run.err << "kivotspy: no door is running on node " << nodeText << " (no " << run.runDirectory << ")\n";
    return 1;
  }
  if (!opened.directory) {
    run.err << "kivotspy: " << opened.problem << "\n";
    return 1;
  }
  NodeConnection connection = connectNode(*opened.directory, run.node);
  OwnedFd socketFd(connection.fd);
  if (socketFd.get() < 0) {
    run.err << "kivotspy: " << (connection.refused ? "refused: " : "") << connection.problem << "\n";
    return 1;
  }
  auto pty = openPseudoTerminal(run.inFd);
  if (!pty) {
    run.err << "kivotspy: no pseudo-terminal: " << std::strerror(errno) << "\n";
    return 1;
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
    run.err << "kivotspy: the door of node " << nodeText << " did not answer\n";
    return 1;
  }
  if (answer->kind == MessageKind::Busy) {
    run.err << "kivotspy: node " << nodeText << " is watched by " << doorText(answer->fields[0]) << "\n";
    return 1;
  }
  if (answer->kind != MessageKind::Welcome) {
    const std::string why =
        answer->kind == MessageKind::Refused ? doorText(answer->fields[0]) : "the door said something else";
    run.err << "kivotspy: node " << nodeText << ": " << why << "\n";
    return 1;
  }

  End end;
  int signal = 0;
  {
    SignalHub hub;
    TerminalGuard guard(&hub, run.inFd, run.outFd, terminalKindFor(run.term));
    hub.answerEndRequests();
    end = Relay(run, socketFd.get(), master.get()).run(hub);
    signal = hub.endRequested();
  }
  switch (end) {
    case End::Detached:
      run.err << "kivotspy: detached from node " << nodeText << "; the call goes on\n";
      return 0;
    case End::CallEnded:
      run.err << "kivotspy: the call on node " << nodeText << " has ended\n";
      return 0;
    case End::DoorGone:
      run.err << "kivotspy: the door of node " << nodeText << " went away\n";
      return 1;
    case End::TerminalGone:
      return 1;
    case End::Signal:
      break;
  }
  return 128 + signal;
}

}  // namespace kivot::spy
