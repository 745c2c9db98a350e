#pragma once
// A line of a SysOp's text file (a configuration's text form, a header) that cannot be taken.

#include <stdexcept>
#include <string>

namespace kivot::editor {

class TextLineError : public std::runtime_error {
 public:
  TextLineError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

}  // namespace kivot::editor
