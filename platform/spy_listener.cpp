#include "platform/spy_listener.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/spy/run_dir.h"
#include "platform/spy/spy_messages.h"
#include "platform/user_names.h"

namespace kivot {

namespace {

using spy::Message;
using spy::MessageKind;

// Peers waiting to say what they want, and how long each may take to say it.
constexpr std::size_t kMaxPeers = 4;
constexpr std::chrono::milliseconds kPeerTime{2000};

int unixSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  return a;
}

bool bindTo(int fd, const sockaddr_un& a) { return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0; }

// Whether a door listens on the socket at the path (a socket of a door that is gone refuses).
bool someoneListens(const sockaddr_un& a) {
  OwnedFd probe(unixSocket());
  if (probe.get() < 0) return false;
  return connect(probe.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 || errno == EAGAIN;
}

// The group a name or a number names.
std::optional<gid_t> groupNamed(const std::string& name) {
  char buf[4096];
  group g{}, *found = nullptr;
  if (getgrnam_r(name.c_str(), &g, buf, sizeof buf, &found) == 0 && found) return found->gr_gid;
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 10)
    return static_cast<gid_t>(std::stoul(name));
  return std::nullopt;
}

void refuse(int fd, const std::string& why) {
  spy::sendMessage(fd, {MessageKind::Refused, {why}});
  close(fd);
}

}  // namespace

SpyListener::SpyListener(HostConsole& console, SignalHub* signals) : console_(console), signals_(signals) {}

SpyListener::~SpyListener() {
  endSession(false);
  for (const Peer& p : peers_) close(p.fd);
  closeSocket();
}

void SpyListener::unlinkSocket(void* data) {
  const ForSignals& s = *static_cast<const ForSignals*>(data);
  if (s.directoryFd >= 0) unlinkat(s.directoryFd, s.name, 0);
}

void SpyListener::closeSocket() {
  if (listenFd_ < 0) return;
  registration_.reset();
  runDirectory_.removeSocket(info_.node);
  runDirectory_ = {};
  close(listenFd_);
  listenFd_ = -1;
}

std::optional<std::string> SpyListener::listen(const SpyListenSettings& settings, const SpyInfo& info) {
  closeSocket();
  info_ = info;
  since_ = static_cast<std::int64_t>(std::time(nullptr));
  spyGroup_.reset();
  if (!settings.spyGroup.empty()) {
    spyGroup_ = groupNamed(settings.spyGroup);
    if (!spyGroup_) return "KIVOT_SPY_GROUP=\"" + settings.spyGroup + "\": no such group";
  }
  spy::OpenedRunDirectory prepared = spy::prepareRunDirectory(settings.runDirectory, geteuid(), spyGroup_);
  if (!prepared.directory) return prepared.problem;
  const spy::RunDirectory& directory = *prepared.directory;
  // Named for the SysOp as it is known; bound, changed and removed through the directory's
  // descriptor, so that a name swapped meanwhile reaches nothing.
  const std::string path = spy::nodeSocketPath(settings.runDirectory, info.node);
  const std::string name = spy::nodeSocketName(info.node);
  const std::string through = directory.socketPath(info.node);
  if (through.size() >= sizeof(sockaddr_un{}.sun_path)) return path + ": the path is too long for a socket";
  const sockaddr_un address = addressOf(through);
  OwnedFd fd(unixSocket());
  if (fd.get() < 0) return std::string("no socket: ") + std::strerror(errno);
  if (!bindTo(fd.get(), address)) {
    if (errno != EADDRINUSE) return path + ": " + std::strerror(errno);
    if (someoneListens(address))
      return "another door is running on node " + std::to_string(info.node) + " (" + path + ")";
    directory.removeSocket(info.node);  // left by a door that is gone
    if (!bindTo(fd.get(), address)) return path + ": " + std::strerror(errno);
  }
  // The directory lets nobody else in meanwhile.
  const bool forGroup = spyGroup_.has_value();
  if ((forGroup &&
       fchownat(directory.fd(), name.c_str(), static_cast<uid_t>(-1), *spyGroup_, AT_SYMLINK_NOFOLLOW) != 0) ||
      fchmodat(directory.fd(), name.c_str(), forGroup ? 0660 : 0600, 0) != 0 || ::listen(fd.get(), 8) != 0) {
    std::string why = path + ": " + std::strerror(errno);
    directory.removeSocket(info.node);
    return why;
  }
  runDirectory_ = std::move(*prepared.directory);
  forSignals_.directoryFd = runDirectory_.fd();
  std::memcpy(forSignals_.name, name.c_str(), name.size() + 1);
  registration_.set(signals_, {.putBack = unlinkSocket, .takeAgain = nullptr, .data = &forSignals_});
  listenFd_ = fd.release();
  return std::nullopt;
}

std::string SpyListener::watchedBy() const {
  if (sessionFd_ >= 0) return watcher_;
  return console_.hasOwnTerminal() ? "console" : "";
}

void SpyListener::addPollFds(std::vector<pollfd>& fds) {
  // The console let the terminal go by itself (kivotspy went away, its terminal hung up).
  if (sessionFd_ >= 0 && !console_.attached()) endSession(true);
  const Clock::time_point now = Clock::now();
  std::erase_if(peers_, [&](const Peer& p) {
    if (p.deadline > now) return false;
    close(p.fd);
    return true;
  });
  if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
  if (sessionFd_ >= 0) fds.push_back({sessionFd_, POLLIN, 0});
  if (console_.outputPending()) fds.push_back({console_.attachedFd(), POLLOUT, 0});
  for (const Peer& p : peers_) fds.push_back({p.fd, POLLIN, 0});
}

void SpyListener::serve(const pollfd* fds, std::size_t count) {
  bool accepting = false;
  for (std::size_t i = 0; i < count; ++i) {
    const pollfd& p = fds[i];
    if (p.revents == 0) continue;
    if (p.fd == listenFd_) {
      accepting = true;
    } else if (p.fd == sessionFd_) {
      spy::Received got = spy::receiveMessage(sessionFd_);
      if (got.fd >= 0) close(got.fd);
      if (got.status == spy::Received::Status::Nothing) continue;
      // A new size: the wait ends, and the next draw is for that size.
      if (got.status == spy::Received::Status::Message && got.message.kind == MessageKind::Resized) continue;
      // Detach, or anything else: either way this SysOp is done.
      endSession(true);
    } else if ((p.events & POLLOUT) && p.fd == console_.attachedFd()) {
      console_.flushPending();
    } else {
      auto peer = std::find_if(peers_.begin(), peers_.end(), [&](const Peer& q) { return q.fd == p.fd; });
      if (peer != peers_.end() && !answer(*peer)) peers_.erase(peer);
    }
  }
  if (accepting) acceptPeers();
}

int SpyListener::msUntilDue() const {
  if (peers_.empty()) return -1;
  auto first = std::min_element(peers_.begin(), peers_.end(),
                                [](const Peer& a, const Peer& b) { return a.deadline < b.deadline; });
  return std::max(1, msUntil(first->deadline));
}

void SpyListener::acceptPeers() {
  for (;;) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // none left (or a peer gone before we took it)
    auto peer = spy::peerOf(fd);
    if (!peer || !spy::peerAllowed(*peer, geteuid(), spyGroup_)) {
      refuse(fd, "you may not watch node " + std::to_string(info_.node));
      continue;
    }
    // A peer that only connects must not keep the next out for long.
    if (peers_.size() >= kMaxPeers) {
      close(peers_.front().fd);
      peers_.erase(peers_.begin());
    }
    const Peer waiting{fd, peer->uid, Clock::now() + kPeerTime};
    if (answer(waiting)) peers_.push_back(waiting);
  }
}

bool SpyListener::answer(const Peer& peer) {
  const int fd = peer.fd;
  spy::Received got = spy::receiveMessage(fd);
  if (got.status == spy::Received::Status::Nothing) return true;
  if (got.status == spy::Received::Status::Message) {
    const Message& m = got.message;
    if (m.kind == MessageKind::Query) {
      spy::sendMessage(fd, {MessageKind::Info,
                            {std::to_string(info_.node), info_.caller, info_.line, info_.charset,
                             std::to_string(since_), watchedBy()}});
    } else if (m.kind == MessageKind::Attach) {
      attach(peer, m.fields[0], got.fd);
      return false;
    }
  }
  if (got.fd >= 0) close(got.fd);
  close(fd);
  return false;
}

void SpyListener::attach(const Peer& peer, const std::string& term, int terminalFd) {
  const int fd = peer.fd;
  OwnedFd terminal(terminalFd);
  if (sessionFd_ >= 0) {
    spy::sendMessage(fd, {MessageKind::Busy, {watcher_}});
    close(fd);
    return;
  }
  if (console_.hasOwnTerminal()) return refuse(fd, "node " + std::to_string(info_.node) + " has its own console");
  if (terminal.get() < 0) return refuse(fd, "no terminal came with the request");
  if (!console_.attachTerminal(terminal.release(), term)) return refuse(fd, "what came is no terminal");
  if (!spy::sendMessage(fd, {MessageKind::Welcome, {}})) {
    console_.detachTerminal();
    close(fd);
    return;
  }
  sessionFd_ = fd;
  // Who watches, as a second SysOp is told: the user the kernel says the peer runs as.
  watcher_ = userName(peer.uid);
}

void SpyListener::endSession(bool tell) {
  if (sessionFd_ < 0) return;
  console_.detachTerminal();
  spy::sendMessage(sessionFd_, {tell ? MessageKind::Detached : MessageKind::Ended, {}});
  close(sessionFd_);
  sessionFd_ = -1;
  watcher_.clear();
}

}  // namespace kivot
