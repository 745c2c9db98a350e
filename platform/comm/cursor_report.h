#pragma once
// Takes a terminal's answers out of what the caller's line brings, byte by byte, while the door
// waits for one: a control sequence with parameters (ESC [ parameters final, such as ESC [ 1 ; 2 S)
// is the terminal speaking, never the caller typing, and is taken out whole; the first cursor
// position report among them (ESC [ row ; column R, the answer to ESC [ 6 n) gives its column.
// Everything else is what the caller typed and is handed on in order, a cursor key (ESC [ A, a
// sequence without parameters) included. A sequence may arrive in any pieces: what has come of it
// so far is held until it ends, turns out to be no sequence, or finish() hands it on.

#include <cstdint>
#include <optional>
#include <string>

namespace kivot {

class CursorReportScanner {
 public:
  // Takes one byte; bytes that turn out not to belong to an answer are appended to typed.
  void push(std::uint8_t byte, std::string& typed);
  // Hands on a sequence begun but not finished: with no more to come, it was typed.
  void finish(std::string& typed);
  // Part of a sequence is held, waiting for the rest.
  bool holding() const { return !held_.empty(); }
  bool found() const { return column_.has_value(); }
  // The column of the first report, once one came.
  std::optional<int> column() const { return column_; }

 private:
  enum class Stage : std::uint8_t { Idle, Esc, Csi };
  // Longer than any answer a terminal gives: beyond it the bytes were typed.
  static constexpr std::size_t kMaxHeld = 32;

  // The held sequence ends with `final`: an answer (taken out), or a key without parameters.
  void complete(std::uint8_t final, std::string& typed);
  static std::optional<int> reportColumn(std::string_view parameters);

  Stage stage_ = Stage::Idle;
  std::string held_;
  std::optional<int> column_;
};

}  // namespace kivot
