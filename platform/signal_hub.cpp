#include "platform/signal_hub.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace kivot {

namespace {

enum class SignalKind { Ending, Resize, Stop, Continue };

struct HandledSignal {
  int sig;
  SignalKind kind;
};

constexpr HandledSignal kHandled[] = {
    {SIGTERM, SignalKind::Ending},   {SIGINT, SignalKind::Ending},   {SIGHUP, SignalKind::Ending},
    {SIGQUIT, SignalKind::Ending},   {SIGWINCH, SignalKind::Resize}, {SIGTSTP, SignalKind::Stop},
    {SIGCONT, SignalKind::Continue},
};
constexpr std::size_t kHandledCount = std::size(kHandled);

std::size_t handledIndex(int sig) {
  for (std::size_t i = 0; i < kHandledCount; ++i)
    if (kHandled[i].sig == sig) return i;
  return 0;
}

sigset_t handledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const HandledSignal& h : kHandled) sigaddset(&set, h.sig);
  return set;
}

bool isKernelHangup(int sig, const siginfo_t* info) {
  return sig == SIGHUP && info != nullptr && info->si_code == SI_KERNEL;
}

// Sets the default action for `sig` and raises it; from inside the handler it is delivered when
// the handler returns.
void raiseWithDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// Hands a signal on to the handler found before the hub, or to the default action.
void passSignalOn(const struct sigaction& previous, int sig, siginfo_t* info, void* context) {
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction != nullptr) return previous.sa_sigaction(sig, info, context);
  } else if (previous.sa_handler == SIG_IGN) {
    return;
  } else if (previous.sa_handler != SIG_DFL) {
    return previous.sa_handler(sig);
  }
  raiseWithDefault(sig);
}

}  // namespace

// What the handler works on. The steps are kept in the order they were registered and are changed
// only with the hub's signals held off.
struct SignalHubState {
  struct Entry {
    RestoreStep step;
    SignalHub::StepId id = -1;
    bool putBack = false;  // an ending signal put it back already
  };
  Entry entries[SignalHub::kMaxSteps]{};
  std::size_t count = 0;
  SignalHub::StepId nextId = 0;
  volatile sig_atomic_t answering = 0;
  volatile sig_atomic_t requested = 0;
  volatile sig_atomic_t hangups = 0;
  // A step whose owner notices hang-ups was registered once, whether or not it still is. The
  // kernel sends its SIGHUP after it wakes the terminal's readers, so the owner may already be
  // gone (the program ends because it saw that very hang-up) when the signal arrives: it still
  // ends nothing.
  volatile sig_atomic_t hangupOwnerSeen = 0;
  bool installed[kHandledCount]{};
  struct sigaction previous[kHandledCount] {};

  void putBackAll() {
    for (std::size_t i = count; i-- > 0;) {
      Entry& e = entries[i];
      if (e.putBack || e.step.putBack == nullptr) continue;
      e.putBack = true;
      e.step.putBack(e.step.data);
    }
  }

  // A stop: what can be taken again goes back as it was found, then the program stops right here,
  // inside the handler, with the default action, and carries on from here when it is continued.
  void stop() {
    for (std::size_t i = count; i-- > 0;) {
      const RestoreStep& step = entries[i].step;
      if (step.takeAgain != nullptr && !entries[i].putBack) step.putBack(step.data);
    }
    struct sigaction ours {};
    sigaction(SIGTSTP, nullptr, &ours);
    raiseWithDefault(SIGTSTP);
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stopSet, nullptr);  // the stop happens here
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
  }

  // Continued (after a stop of any kind, SIGSTOP included, during which the shell set its own
  // modes).
  void resume() {
    for (std::size_t i = 0; i < count; ++i) {
      const RestoreStep& step = entries[i].step;
      if (step.takeAgain != nullptr && !entries[i].putBack) step.takeAgain(step.data);
    }
  }
};

namespace {

// A handler is called with the signal alone: this pointer is how it finds the hub that owns the
// process's signals. Set while that hub lives, and only by it.
std::atomic<SignalHubState*> gHub{nullptr};
static_assert(std::atomic<SignalHubState*>::is_always_lock_free);

void onSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  SignalHubState* hub = gHub.load(std::memory_order_acquire);
  const std::size_t index = handledIndex(sig);
  if (hub == nullptr) {
    if (kHandled[index].kind == SignalKind::Ending) raiseWithDefault(sig);
  } else {
    switch (kHandled[index].kind) {
      case SignalKind::Resize:
        break;  // the wait ends; the console takes the new size at its next draw
      case SignalKind::Stop:
        hub->stop();
        break;
      case SignalKind::Continue:
        hub->resume();
        break;
      case SignalKind::Ending:
        if (isKernelHangup(sig, info) && hub->hangupOwnerSeen) {
          hub->hangups = hub->hangups + 1;
        } else if (sig != SIGQUIT && hub->answering && hub->requested == 0) {
          hub->requested = sig;  // the wait this interrupts ends, and the program looks
        } else {
          hub->putBackAll();
          passSignalOn(hub->previous[index], sig, info, context);
        }
        break;
    }
  }
  errno = savedErrno;
}

// Holds the hub's signals off for a scope.
class HeldSignals {
 public:
  HeldSignals() {
    const sigset_t set = handledSet();
    pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_;
};

bool atDefault(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

bool ignored(const struct sigaction& action) { return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN; }

bool handlerRuns(int sig) {
  struct sigaction current {};
  sigaction(sig, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onSignal;
}

}  // namespace

SignalHub::SignalHub() : state_(std::make_unique<SignalHubState>()) {
  SignalHubState* none = nullptr;
  if (!gHub.compare_exchange_strong(none, state_.get())) return;
  active_ = true;
  struct sigaction act {};
  act.sa_sigaction = onSignal;
  act.sa_mask = handledSet();
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    const HandledSignal& h = kHandled[i];
    struct sigaction current {};
    sigaction(h.sig, nullptr, &current);
    // An ending signal someone ignores ends nothing; a handler found is called after the steps.
    // Job control and resizes are ours only where nobody else took them.
    const bool take = h.kind == SignalKind::Ending ? !ignored(current) : atDefault(current);
    if (!take) continue;
    // Other calls than the wait carry on after a resize or a stop as if nothing had happened.
    act.sa_flags = SA_SIGINFO | (h.kind == SignalKind::Ending ? 0 : SA_RESTART);
    state_->installed[i] = sigaction(h.sig, &act, &state_->previous[i]) == 0;
  }
}

SignalHub::~SignalHub() {
  if (!active_) return;
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    // A handler installed over ours since (a test's, a child's) stays.
    if (state_->installed[i] && handlerRuns(kHandled[i].sig)) sigaction(kHandled[i].sig, &state_->previous[i], nullptr);
  }
  gHub.store(nullptr, std::memory_order_release);
}

SignalHub::StepId SignalHub::add(const RestoreStep& step) {
  if (!active_ || state_->count == kMaxSteps) return -1;
  HeldSignals held;
  SignalHubState::Entry& e = state_->entries[state_->count];
  e.step = step;
  e.id = state_->nextId++;
  e.putBack = false;
  if (step.ownerNoticesHangup) state_->hangupOwnerSeen = 1;
  ++state_->count;
  return e.id;
}

void SignalHub::remove(StepId id) {
  if (!active_ || id < 0) return;
  HeldSignals held;
  SignalHubState& s = *state_;
  for (std::size_t i = 0; i < s.count; ++i) {
    if (s.entries[i].id != id) continue;
    for (std::size_t j = i + 1; j < s.count; ++j) s.entries[j - 1] = s.entries[j];
    --s.count;
    s.entries[s.count] = {};
    return;
  }
}

void SignalHub::answerEndRequests() {
  if (active_) state_->answering = 1;
}

int SignalHub::endRequested() const { return active_ ? state_->requested : 0; }

int SignalHub::hangups() const { return active_ ? state_->hangups : 0; }

int SignalHub::pollUnlessEndRequested(pollfd* fds, nfds_t count, int timeoutMs) const {
  if (!active_) return ::poll(fds, count, timeoutMs);
  HeldSignals held;
  if (state_->requested != 0) return 0;
  timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000};
  return ::ppoll(fds, count, timeoutMs < 0 ? nullptr : &timeout, &held.before());
}

}  // namespace kivot
