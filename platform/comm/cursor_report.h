#pragma once
// Picks a terminal's cursor position report (ESC [ row ; column R, the answer to ESC [ 6 n) out of
// what the caller's line brings, byte by byte: everything else is what the caller typed and is
// handed on in order, a key sequence that only began like a report (ESC [ A) included.

#include <cstdint>
#include <optional>
#include <string>

namespace kivot {

class CursorReportScanner {
 public:
  // Takes one byte; bytes that turn out not to belong to a report are appended to typed.
  void push(std::uint8_t byte, std::string& typed);
  // Hands on a report begun but not finished: with no more to come, it was typed.
  void finish(std::string& typed);
  bool found() const { return column_.has_value(); }
  // The column of the report, once one came.
  std::optional<int> column() const { return column_; }

 private:
  enum class Stage : std::uint8_t { Idle, Esc, Bracket, Row, Semicolon, Column };
  static constexpr std::size_t kMaxDigits = 4;

  Stage stage_ = Stage::Idle;
  std::string held_;
  int value_ = 0;
  std::size_t digits_ = 0;
  std::optional<int> column_;
};

}  // namespace kivot
