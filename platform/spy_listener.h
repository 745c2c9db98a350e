#pragma once
// The door's side of kivotspy: the node's socket in the run directory, and the SysOp's terminal
// that attaches through it. A connecting peer is let in only when the kernel says it runs as the
// door's user, as root or in the spy group; it asks who is on the node (Query), subscribes to
// what the door says of its call (Subscribe: the SysOp's board), asks for a SysOp key (Ask), or
// passes its terminal (Attach), which the console then draws on and reads keys from until the
// peer detaches or goes. One SysOp at a time. Nothing a peer does holds the call up: every read
// and write here is non-blocking, and a peer that says nothing in time, or anything but the
// protocol, is dropped. An idle door with nobody watching only has one more descriptor in its
// poll: no more wake-ups; a subscribed board hears of a change as it happens and of nothing else.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/host_console.h"
#include "platform/fd_io.h"
#include "platform/host_waiter.h"
#include "platform/signal_hub.h"
#include "platform/spy/run_dir.h"
#include "platform/spy/spy_messages.h"

namespace kivot {

// What kivotspy lists for the node.
struct SpyInfo {
  int node = 0;
  std::string caller;   // CP437
  std::string line;     // the kind of line, in a word or two
  std::string charset;  // as the door was told it, until the door has decided it
};

// What the SysOp did through the node's socket, for the door's log.
struct SpyEvent {
  enum class Kind { Attached, Detached, Asked };
  Kind kind;
  std::string who;   // the user the kernel says the peer runs as
  std::string what;  // for Asked: the key asked for (spy_messages.h)
};

// What the door tells those who watch its node, as the call goes on.
class SpyFeed {
 public:
  virtual ~SpyFeed() = default;
  // The charset the call has, once the door has decided it ("cp437", "utf-8").
  virtual void charsetDecided(std::string_view charset) = 0;
  // The caller's time runs out `ms` from now (at start-up, and whenever the SysOp moves it).
  virtual void timeLeft(std::int64_t ms) = 0;
  // The caller has just typed a key.
  virtual void callerTyped() = 0;
  // How the call ends (the log's word), for the last words to whoever watches.
  virtual void callEnding(std::string_view how) = 0;
  // Where what the SysOp does through the socket is told; an empty note tells nobody.
  virtual void setEventNote(std::function<void(const SpyEvent&)> note) = 0;
};

struct SpyListenSettings {
  std::string runDirectory;
  std::string spyGroup;  // KIVOT_SPY_GROUP, a group name or number; empty: none
};

class SpyListener final : public WaitSource, public SpyFeed {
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

  void charsetDecided(std::string_view charset) override;
  void timeLeft(std::int64_t ms) override;
  void callerTyped() override;
  void callEnding(std::string_view how) override { endHow_ = how; }
  void setEventNote(std::function<void(const SpyEvent&)> note) override { eventNote_ = std::move(note); }

  // Boards that subscribe at once, at most; a newer one takes the place of the oldest.
  static constexpr std::size_t kMaxSubscribers = 8;
  // A key the caller types is told at once only when the last one told is this old: the board
  // shows idle minutes, and a typing caller must not wake it at every key.
  static constexpr std::int64_t kTypingTellSeconds = 30;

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
  void ask(const Peer& peer, std::string_view what);
  void endSession(bool tell);
  void closeSocket();
  std::string watchedBy() const;
  spy::Message infoMessage() const;
  // Sends the Info to every subscriber that has not had it as it stands now.
  void publish();
  void note(SpyEvent::Kind kind, const std::string& who, std::string what = {}) const;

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
  std::vector<Peer> subscribers_;  // boards, told of each change
  std::string published_;          // the Info they were sent last
  std::int64_t timeUpAt_ = 0;      // Unix seconds; 0: not known
  std::int64_t lastKeyAt_ = 0;
  std::int64_t lastKeyTold_ = 0;      // the last key in the Info the boards had
  bool typingUntold_ = false;         // a key came since
  Clock::time_point nextTypingTell_;  // when a key may be told again
  std::string endHow_;
  std::function<void(const SpyEvent&)> eventNote_;
  ForSignals forSignals_;
  RestoreRegistration registration_;
};

}  // namespace kivot
