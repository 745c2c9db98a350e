#pragma once
// Bytes known to be whole lines of plain text: each line ended by CR LF, and no other control
// character (nor DEL) in them. Such text needs no looking at on its way out: the caller gets it
// as it stands, and the local screen knows that no sequence in it can change colour, cursor or
// mode, so it passes over the lines that will have scrolled out of sight without reading them.
// Only longestStartOf makes one, so that the knowledge is checked once, where the bytes are read.

#include <cstddef>
#include <string_view>

namespace kivot {

class TextLines {
 public:
  TextLines() = default;
  // The longest start of `bytes` that is such lines; empty when the first line is not one.
  static TextLines longestStartOf(std::string_view bytes);

  std::string_view bytes() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }
  // How many lines they are, counted as they were checked.
  std::size_t lineCount() const { return lineCount_; }

 private:
  TextLines(std::string_view bytes, std::size_t lineCount) : bytes_(bytes), lineCount_(lineCount) {}
  std::string_view bytes_;
  std::size_t lineCount_ = 0;
};

}  // namespace kivot
