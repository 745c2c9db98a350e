#pragma once
// The editor keeps the two number fields (nodes, top line) as texts and turns them into record
// bytes only when it saves.

#include <cstdint>
#include <string_view>

namespace kivot::editor {

// True when the text is one plain decimal of 0 or more and nothing else (digits with an optional
// fraction, blanks around it allowed): what a field feeding a record byte can take.
bool isUnsignedNumber(std::string_view text);

// The record byte for a number text: its leading number made whole by taking the nearest one,
// halves to the even number, then kept within 0 to 255.
std::uint8_t recordByteFromText(std::string_view text);

}  // namespace kivot::editor
