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
    if (console.headless()) throw ProgramEnd{kConsoleGone};
    platform.waiter.waitForInput(kKeyWaitMs);
  }
}

}  // namespace kivot::editor
