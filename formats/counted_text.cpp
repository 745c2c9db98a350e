#include "formats/counted_text.h"

#include <algorithm>
#include <stdexcept>

namespace kivot {

namespace {

void checkFits(std::size_t recordSize, std::size_t offset, std::size_t width) {
  if (offset >= recordSize || recordSize - offset - 1 < width)
    throw std::out_of_range("counted text beyond the end of its record");
}

}  // namespace

std::string decodeCounted(std::span<const std::uint8_t> record, std::size_t offset, std::size_t width) {
  checkFits(record.size(), offset, width);
  std::size_t length = std::min<std::size_t>(record[offset], width);
  const std::uint8_t* text = record.data() + offset + 1;
  return std::string(text, text + length);
}

void encodeCounted(std::span<std::uint8_t> record, std::size_t offset, std::size_t width, std::string_view text) {
  checkFits(record.size(), offset, width);
  std::size_t length = std::min(text.size(), width);
  record[offset] = static_cast<std::uint8_t>(length);
  std::uint8_t* area = record.data() + offset + 1;
  std::copy_n(text.begin(), length, area);
  std::fill(area + length, area + width, static_cast<std::uint8_t>(' '));
}

}  // namespace kivot
