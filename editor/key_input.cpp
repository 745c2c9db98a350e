#include "editor/key_input.h"

namespace kivot::editor {

namespace {
// Long enough that an idle editor sleeps; the loop only guards against an early wake-up.
constexpr int kKeyWaitMs = 60 * 1000;
constexpr int kConsoleGone = 1;
}  // namespace

BiosKey waitForKey(Platform& platform) {
  Console& console = platform.console;
  for (;;) {
    if (auto k = console.keyboard().readKey()) return *k;
    // A terminal that has gone is found when the screen is drawn; the wait would not notice it
    // and sleep its whole time-out first.
    console.present();
    if (console.headless()) throw ProgramEnd{kConsoleGone};
    platform.waiter.waitForInput(kKeyWaitMs);
  }
}

}  // namespace kivot::editor
