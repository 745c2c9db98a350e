#pragma once
// Counted text: one length byte followed by a fixed-width text area. The value is the first
// min(length, width) bytes of the area; a writer stores the length and fills the rest with blanks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kivot {

// Reads the field that starts at `offset` (the length byte) with a text area of `width` bytes.
std::string decodeCounted(std::span<const std::uint8_t> record, std::size_t offset, std::size_t width);
// Writes the field; a text longer than `width` is cut to it.
void encodeCounted(std::span<std::uint8_t> record, std::size_t offset, std::size_t width, std::string_view text);

}  // namespace kivot
