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
// From the code as a drop file gives it, read as the driver's Text to number reads it: text that
// is no number is plain text.
Emulation emulationOfCodeText(std::string_view code);
// The emulation the title tag names for the code as text, by text comparison: "0" ASCII, "1" ANSI,
// anything that sorts at or after "2" AVATAR; none for other texts, so "" and "10" show no tag.
std::optional<Emulation> emulationOfTagText(std::string_view code);

}  // namespace kivot
