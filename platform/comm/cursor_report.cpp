#include "platform/comm/cursor_report.h"

namespace kivot {

void CursorReportScanner::push(std::uint8_t byte, std::string& typed) {
  if (found()) {
    typed.push_back(static_cast<char>(byte));
    return;
  }
  const bool digit = byte >= '0' && byte <= '9';
  auto advance = [&](Stage next) {
    held_.push_back(static_cast<char>(byte));
    stage_ = next;
  };
  auto addDigit = [&](Stage next) {
    value_ = value_ * 10 + (byte - '0');
    ++digits_;
    advance(next);
  };
  switch (stage_) {
    case Stage::Idle:
      if (byte == 0x1b) return advance(Stage::Esc);
      typed.push_back(static_cast<char>(byte));
      return;
    case Stage::Esc:
      if (byte == '[') return advance(Stage::Bracket);
      break;
    case Stage::Bracket:
      if (digit) return addDigit(Stage::Row);
      break;
    case Stage::Row:
      if (digit && digits_ < kMaxDigits) return addDigit(Stage::Row);
      if (byte == ';') {
        value_ = 0;
        digits_ = 0;
        return advance(Stage::Semicolon);
      }
      break;
    case Stage::Semicolon:
      if (digit) return addDigit(Stage::Column);
      break;
    case Stage::Column:
      if (digit && digits_ < kMaxDigits) return addDigit(Stage::Column);
      if (byte == 'R') {
        column_ = value_;
        held_.clear();
        stage_ = Stage::Idle;
        return;
      }
      break;
  }
  // Not a report after all: what was held was typed, and this byte starts afresh.
  finish(typed);
  push(byte, typed);
}

void CursorReportScanner::finish(std::string& typed) {
  typed += held_;
  held_.clear();
  stage_ = Stage::Idle;
  value_ = 0;
  digits_ = 0;
}

}  // namespace kivot
