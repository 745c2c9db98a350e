#pragma once
// Keys as the editor's loops read them: ordinary characters by their code, keys without one as
// character 0 and their scan code.

#include <cstdint>

#include "platform/platform.h"

namespace kivot::editor {

namespace key {
inline constexpr std::uint8_t kBackspace = 8, kEnter = 13, kEsc = 27;
// Most terminals send DEL for the Backspace key.
inline constexpr std::uint8_t kRubout = 127;
}  // namespace key

// Blocks until the SysOp presses a key (the screen is drawn before every wait). A console that
// has gone away (the terminal hung up) ends the run: ProgramEnd with a non-zero code. A key pressed
// while the terminal is too small to show the screen rings the bell and is dropped.
BiosKey waitForKey(Platform& platform);

inline bool isExtended(const BiosKey& k) { return k.ch == 0; }
inline bool isScan(const BiosKey& k, std::uint8_t scan) { return k.ch == 0 && k.scan == scan; }

}  // namespace kivot::editor
