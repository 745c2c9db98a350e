#include "door/text_rules.h"

namespace kivot::door {

std::string fitTo(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string rightAligned(std::string_view text, std::size_t width) {
  std::string out(text.size() < width ? width - text.size() : 0, ' ');
  out += text;
  return out;
}

namespace {

bool isControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 32 || b == 127;
}

}  // namespace

std::string blankControls(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (isControl(c)) c = ' ';
  return out;
}

std::string_view blankControls(std::string_view text, std::string& scratch) {
  bool any = false;  // over all of it, without an early end, so that the compiler can vectorise it
  for (char c : text) any |= isControl(c);
  if (!any) return text;
  scratch = blankControls(text);
  return scratch;
}

}  // namespace kivot::door
