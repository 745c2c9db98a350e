#pragma once
// The door's side of kivotspy: the node's socket in the run directory, and the SysOp's terminal
// that attaches through it. A connecting peer is let in only when the kernel says it runs as the
// door's user, as root or in the spy group; it asks who is on the node (Query), or passes its
// terminal (Attach), which the console then draws on and reads keys from until the peer detaches
// or goes. One SysOp at a time. Nothing a peer does holds the call up: every read and write here
// is non-blocking, and a peer that says nothing in time, or anything but the protocol, is dropped.
// An idle door with nobody watching only has one more descriptor in its poll: no more wake-ups.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/host_console.h"
#include "platform/fd_io.h"
#include "platform/host_waiter.h"
#include "platform/signal_hub.h"
#include "platform/spy/run_dir.h"

namespace kivot {

// What kivotspy lists for the node.
struct SpyInfo {
  int node = 0;
  std::string caller;   // CP437
  std::string line;     // the kind of line, in a word or two
  std::string charset;  // as the door was told it
};

struct SpyListenSettings {
  std::string runDirectory;
  std::string spyGroup;  // KIVOT_SPY_GROUP, a group name or number; empty: none
};

class SpyListener final : public WaitSource {
 public:
  explicit SpyListener(HostConsole& console, SignalHub* signals = nullptr);
  // Tells an attached kivotspy that the call is over, puts its terminal back, removes the socket.
  ~SpyListener() override;
  SpyListener(const SpyListener&) = delete;
  SpyListener& operator=(const SpyListener&) = delete;

  // Listens on the node's socket; why it cannot (the call then runs unwatchable), or nothing.
  std::optional<std::string> listen(const SpyListenSettings& settings, const SpyInfo& info);
  bool listening() const { return listenFd_ >= 0; }

  void addPollFds(std::vector<pollfd>& fds) override;
  void serve(const pollfd* fds, std::size_t count) override;
  int msUntilDue() const override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Peer {
    int fd = -1;
    uid_t uid = 0;  // as the kernel says
    Clock::time_point deadline;
  };
  void acceptPeers();
  // False once the peer is done with (answered or dropped).
  bool answer(const Peer& peer);
  void attach(const Peer& peer, const std::string& term, int terminalFd);
  void endSession(bool tell);
  void closeSocket();
  std::string watchedBy() const;

  // What the signal hub's step removes: the socket's name in the run directory, in memory the
  // handler may read.
  struct ForSignals {
    int directoryFd = -1;
    char name[16]{};
  };
  static void unlinkSocket(void* data);

  HostConsole& console_;
  SignalHub* signals_;
  SpyInfo info_;
  std::optional<gid_t> spyGroup_;
  std::int64_t since_ = 0;
  int listenFd_ = -1;
  spy::RunDirectory runDirectory_;  // the socket's, held open while it listens
  std::vector<Peer> peers_;         // connected, not yet said what they want
  int sessionFd_ = -1;              // the kivotspy attached
  std::string watcher_;
  ForSignals forSignals_;
  RestoreRegistration registration_;
};

}  // namespace kivot
