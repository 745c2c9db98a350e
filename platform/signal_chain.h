#pragma once
// Pieces shared by the signal handlers that sit on top of whatever handled a signal before them
// (the console's terminal guard, the caller's line guard, the end request). All of them are
// async-signal-safe.

#include <signal.h>

#include <cstddef>
#include <span>

namespace kivot {

using SignalHandler = void (*)(int, siginfo_t*, void*);

// True when `handler` is what runs for `sig` now (nothing was installed over it since).
inline bool handlerRuns(int sig, SignalHandler handler) {
  struct sigaction current{};
  sigaction(sig, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == handler;
}

// The action that runs `handler` with every signal of its table held off meanwhile.
inline struct sigaction handlerAction(SignalHandler handler, std::span<const int> signals) {
  struct sigaction act{};
  act.sa_sigaction = handler;
  act.sa_flags = SA_SIGINFO;
  sigemptyset(&act.sa_mask);
  for (int sig : signals) sigaddset(&act.sa_mask, sig);
  return act;
}

// True when `action` ignores its signal.
inline bool ignoresSignal(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// Puts back the handlers found when `handler` was installed for the signals of its table, where it
// still runs (a handler installed over it since stays), and forgets them.
inline void putBackHandlers(std::span<const int> signals, bool* installed, const struct sigaction* previous,
                            SignalHandler handler) {
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (installed[i] && handlerRuns(signals[i], handler)) sigaction(signals[i], &previous[i], nullptr);
    installed[i] = false;
  }
}

// Where `sig` stands in a handler's table of signals (0 when it is not there).
inline std::size_t signalIndex(std::span<const int> signals, int sig) {
  for (std::size_t i = 0; i < signals.size(); ++i)
    if (signals[i] == sig) return i;
  return 0;
}

// True when `action` runs a handler (not the default action, not ignored).
inline bool handlesSignal(const struct sigaction& action) {
  if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// A hang-up of a terminal, sent by the kernel rather than by another process.
inline bool isKernelHangup(int sig, const siginfo_t* info) {
  return sig == SIGHUP && info != nullptr && info->si_code == SI_KERNEL;
}

// Sets the default action for `sig` and raises it; from inside a handler it is delivered when the
// handler returns.
inline void raiseWithDefault(int sig) {
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// Hands a signal on to the handler found before ours, or to the default action.
inline void passSignalOn(const struct sigaction& previous, int sig, siginfo_t* info, void* context) {
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(sig, info, context);
  } else if (handlesSignal(previous)) {
    previous.sa_handler(sig);
  } else if (previous.sa_handler != SIG_IGN) {
    raiseWithDefault(sig);
  }
}

}  // namespace kivot
