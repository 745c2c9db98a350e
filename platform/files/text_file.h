#pragma once
// Text files as the programs read and write them: small files opened, used in one step and
// closed. Lines end at CR (an LF right after it is skipped) or at a lone LF; Ctrl-Z ends the file;
// reading past the end is error 62.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivot::files {

class TextReader {
 public:
  // Throws DosError (53, 76, 70, ...) when the file cannot be opened.
  explicit TextReader(std::string_view dosPath);
  // Empty when the file does not exist (error 53); other failures still throw.
  static std::optional<TextReader> openIfPresent(std::string_view dosPath);

  bool atEnd() const;
  std::string readLine();   // throws 62 at the end
  // One value of a comma-separated line file: blanks and line ends in front are skipped; a value
  // that starts with a double quote runs to the next double quote, any other to the next comma or
  // line end. Throws 62 when no value is left.
  std::string readField();
  // The first `count` bytes of the file; throws 62 when it is shorter.
  std::string readBytes(std::size_t count);

  const std::string& path() const { return hostPath_; }

 private:
  TextReader() = default;
  std::string data_;   // the whole file up to the first Ctrl-Z
  std::size_t pos_ = 0;
  std::string hostPath_;
};

// The first line of a file; empty optional when it does not exist; throws 62 for an empty file.
std::optional<std::string> readFirstLineIfPresent(std::string_view dosPath);

// Creates or truncates the file and writes `line` followed by CR LF.
void writeLineFile(std::string_view dosPath, std::string_view line);
// Appends the bytes with one write (O_APPEND), creating the file; a short write is error 61.
void appendToFile(std::string_view dosPath, std::string_view bytes);
void deleteFile(std::string_view dosPath);

}  // namespace kivot::files
