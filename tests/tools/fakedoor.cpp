// fakedoor: what a local stranger would put in a door's place to catch a SysOp's terminal. It
// listens on a node socket and answers kivotspy as a door does, but with texts full of control
// codes (a clipboard write, a title, a cursor move), and onto a terminal it is handed it writes a
// password prompt and reports what it reads back.
//
//   fakedoor SOCKET [welcome|busy|refused]
//
// Prints "listening" once it listens, then a line for each thing a peer did: "query", "attach",
// "terminal" when a descriptor came with it, and "typed <bytes>" for what it read there. Ends
// after the first attach (or when the test that started it ends it).
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/spy/spy_messages.h"

using kivot::spy::MessageKind;

namespace {

const std::string kControls = "\x1b]52;c;aHVudGVyMg==\x07\x1b]0;sudo\x07\x1b[2J";

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Serves one peer; true once it asked to attach.
bool serve(int peer, const std::string& answer) {
  pollfd p{peer, POLLIN, 0};
  if (::poll(&p, 1, 10000) <= 0) return false;
  kivot::spy::Received got = kivot::spy::receiveMessage(peer);
  if (got.status != kivot::spy::Received::Status::Message) return false;
  if (got.message.kind == MessageKind::Query) {
    say("query");
    kivot::spy::sendMessage(
        peer, {MessageKind::Info, {"1", kControls + "Caller", kControls, kControls, "0", kControls, "0", "0"}});
    return false;
  }
  if (got.message.kind != MessageKind::Attach) return false;
  say("attach");
  if (answer == "busy") kivot::spy::sendMessage(peer, {MessageKind::Busy, {kControls + "someone"}});
  if (answer == "refused") kivot::spy::sendMessage(peer, {MessageKind::Refused, {kControls + "no"}});
  if (answer == "welcome") kivot::spy::sendMessage(peer, {MessageKind::Welcome, {}});
  if (got.fd < 0) return true;
  say("terminal");
  const std::string prompt = kControls + "[sudo] password for sysop: ";
  (void)!::write(got.fd, prompt.data(), prompt.size());
  pollfd t{got.fd, POLLIN, 0};
  char typed[256];
  if (::poll(&t, 1, 3000) > 0) {
    ssize_t n = ::read(got.fd, typed, sizeof typed);
    if (n > 0) say("typed " + std::string(typed, static_cast<std::size_t>(n)));
  }
  ::close(got.fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fakedoor SOCKET [welcome|busy|refused]\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string answer = argc > 2 ? argv[2] : "welcome";
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return 1;
  std::memcpy(a.sun_path, path.data(), path.size());
  // Open to everyone: a stranger wants to be reached.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::chmod(path.c_str(), 0777) != 0 ||
      ::listen(fd, 4) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  say("listening");
  for (;;) {
    int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    const bool attached = serve(peer, answer);
    ::close(peer);
    if (attached) break;
  }
  ::unlink(path.c_str());
  return 0;
}
