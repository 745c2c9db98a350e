#include "platform/comm/cursor_report.h"

#include <charconv>
#include <string_view>

namespace kivot {

namespace {

constexpr std::uint8_t kEsc = 0x1b;
// ECMA-48's byte classes of a control sequence after ESC [.
bool parameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3f; }
bool intermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2f; }
bool finalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7e; }
constexpr std::size_t kMaxDigits = 4;

// A parameter of a report: up to four digits; an empty one is the default, 1.
std::optional<int> reportNumber(std::string_view digits) {
  if (digits.empty()) return 1;
  int n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.size() > kMaxDigits || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

}  // namespace

void CursorReportScanner::push(std::uint8_t byte, std::string& typed) {
  switch (stage_) {
    case Stage::Idle:
      if (byte == kEsc) {
        held_.push_back(static_cast<char>(byte));
        stage_ = Stage::Esc;
      } else {
        typed.push_back(static_cast<char>(byte));
      }
      return;
    case Stage::Esc:
      if (byte == '[') {
        held_.push_back(static_cast<char>(byte));
        stage_ = Stage::Csi;
        return;
      }
      break;
    case Stage::Csi:
      if (finalByte(byte)) return complete(byte, typed);
      if ((parameterByte(byte) || intermediateByte(byte)) && held_.size() < kMaxHeld) {
        held_.push_back(static_cast<char>(byte));
        return;
      }
      break;
  }
  // No sequence after all: what was held was typed, and this byte starts afresh.
  finish(typed);
  push(byte, typed);
}

void CursorReportScanner::complete(std::uint8_t final, std::string& typed) {
  const std::string_view parameters = std::string_view(held_).substr(2);
  if (parameters.empty()) {
    held_.push_back(static_cast<char>(final));
    finish(typed);  // a key such as ESC [ A
    return;
  }
  if (final == 'R' && !column_) column_ = reportColumn(parameters);
  held_.clear();
  stage_ = Stage::Idle;
}

std::optional<int> CursorReportScanner::reportColumn(std::string_view parameters) {
  const auto semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  if (!reportNumber(parameters.substr(0, semicolon))) return std::nullopt;
  return reportNumber(parameters.substr(semicolon + 1));
}

void CursorReportScanner::finish(std::string& typed) {
  typed += held_;
  held_.clear();
  stage_ = Stage::Idle;
}

}  // namespace kivot
