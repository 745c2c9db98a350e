#include "editor/header_text.h"

#include <optional>

#include "editor/strict_utf8.h"

namespace kivot::editor {

namespace {

constexpr char kCtrlZ = '\x1a';

// {a;b;c} as ESC [a;b;c m; braces around anything else stay as they are.
std::string withColourMarks(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    std::size_t close = line[i] == '{' ? line.find('}', i) : std::string_view::npos;
    std::string_view inside = close == std::string_view::npos ? std::string_view{} : line.substr(i + 1, close - i - 1);
    bool mark = !inside.empty() && inside.find_first_not_of("0123456789;") == std::string_view::npos &&
                inside.find_first_of("0123456789") != std::string_view::npos;
    if (mark) {
      out += "\x1b[";
      out += inside;
      out += 'm';
      i = close;
    } else {
      out += line[i];
    }
  }
  return out;
}

}  // namespace

HeaderText headerFromText(std::string_view input) {
  HeaderText header;
  if (std::size_t eof = input.find(kCtrlZ); eof != std::string_view::npos) {
    if (eof + 1 < input.size()) header.notes.push_back("what follows the Ctrl-Z (a SAUCE record) was left out");
    input = input.substr(0, eof);
  }
  const std::string_view unmarked = withoutByteOrderMark(input);
  std::optional<Utf8Problem> problem = strictUtf8ToCp437(unmarked).problem;
  header.wasUtf8 = !problem || !problem->notUtf8;
  if (header.wasUtf8) input = unmarked;
  while (!input.empty()) {
    ++header.lines;
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string text = withColourMarks(line);
    if (header.wasUtf8) {
      StrictCp437 converted = strictUtf8ToCp437(text);
      if (converted.problem) throw TextLineError(header.lines, converted.problem->message);
      text = std::move(converted.text);
    }
    header.bytes += text + "\r\n";
  }
  if (header.lines == 0) throw TextLineError(1, "the header has no line (the door refuses an empty HEADER.ANS)");
  if (header.lines > kHeaderLinesSent)
    header.notes.push_back("the header has " + std::to_string(header.lines) + " lines; the door sends the first " +
                           std::to_string(kHeaderLinesSent));
  return header;
}

}  // namespace kivot::editor
