#pragma once
// What the caller's terminal takes as text. The door's texts and files are CP437; a call whose
// charset is UTF-8 is converted at the line's edge (charset_comm.h), and nothing above the line
// knows which it is.

#include <optional>
#include <string_view>

#include "formats/emulation.h"

namespace kivot {

enum class LineCharset {
  Cp437,  // the bytes as they are: BBS terminals
  Utf8,   // desktop terminals, phones, web clients
  Auto,   // the caller's terminal is asked once the line is open
};

// The call's charset, and its emulation: a plain-text terminal is never asked where its cursor
// is, and on an AVATAR line the bytes after ^V and ^Y are commands and their parameters.
struct LineTextSettings {
  LineCharset charset = LineCharset::Cp437;
  Emulation emulation = Emulation::Ascii;
};

// The charset a setting names: "cp437", "utf-8" (or "utf8"), "auto", in any case; empty is cp437.
// Nothing for anything else.
std::optional<LineCharset> parseLineCharset(std::string_view setting);

// The settings as the refusal of an unknown one lists them.
inline constexpr std::string_view kLineCharsetChoices = "cp437, utf-8 or auto";

}  // namespace kivot
