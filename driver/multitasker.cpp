#include "driver/multitasker.h"

namespace kivot {

MultitaskerAnswers MultitaskerAnswers::host() { return {}; }

// The first probe that answers decides. No probe recognises PC-MOS, so code 4 never arises.
MultitaskerResult detectMultitasker(const MultitaskerAnswers& answers) {
  if (answers.windowsAl != 0) return {1, ReleaseMethod::Windows};
  if (answers.desqviewBx != 0) return {2, ReleaseMethod::DesqView};
  if (answers.doubleDosAl != 0) return {3, ReleaseMethod::DoubleDos};
  if (answers.dosMajorVersion == 10 || answers.dosMajorVersion == 20) return {5, ReleaseMethod::DosIdle};
  return {0, ReleaseMethod::DosIdle};
}

// Every release method comes down to the same thing on Linux: block until input may be waiting
// or the time is up, so an idle door takes next to no processor time.
void releaseTimeSlice(const MultitaskerResult&, Waiter& waiter, int timeoutMs) {
  waiter.waitForInput(timeoutMs < 0 ? 0 : timeoutMs);
}

}  // namespace kivot
