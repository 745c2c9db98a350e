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
    // Drawn before each key is taken: a terminal that has gone is found there (the wait would not
    // notice it and sleep its whole time-out first), and so is one too small to show the screen,
    // whose keys would answer a box the SysOp cannot see: they ring the bell and are dropped.
    console.present();
    if (console.headless()) throw ProgramEnd{kConsoleGone};
    if (auto k = console.keyboard().readKey()) {
      if (console.showsScreen()) return *k;
      console.bell();
      continue;
    }
    platform.waiter.waitForInput(kKeyWaitMs);
  }
}

}  // namespace kivot::editor
