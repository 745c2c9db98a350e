#pragma once
// The caller's terminal emulation and how a drop file's emulation code names one. Decided once,
// where the drop file is read, and handed down as this type: to the driver (whose table of what
// each emulation sends is driver/emulation.h) and to the caller's line (which leaves AVATAR's
// parameter bytes alone and asks only ANSI and AVATAR terminals where their cursor is).

#include <cstdint>
#include <optional>
#include <string_view>

namespace kivot {

enum class Emulation : std::uint8_t { Ascii, Ansi, Avatar };

// From the emulation code taken as a number: 1 ANSI, 2 and up AVATAR, anything else (0, a
// negative number) plain text.
Emulation emulationOfCode(long code);
// The one rule for a drop file's code as text (DORINFO<n>.DEF, CHAIN.TXT): read as the driver's
// Text to number reads it, the emulation of that number; none for a text that is no number (empty,
// "GR"). The drop file's reader decides with it, and the rest of the door takes what it decided:
// the call's emulation (emulationOf) and the title's tag, which so always names the emulation the
// caller gets.
std::optional<Emulation> emulationNamedBy(std::string_view code);
// The call's emulation: the one the drop file named, plain text where it named none.
inline Emulation emulationOf(std::optional<Emulation> named) { return named.value_or(Emulation::Ascii); }

}  // namespace kivot
