// HEADER.ANS on the web page, on any bytes: the lines go through the door's emulator and out as
// HTML that holds no markup but the page's own spans, every character of the file escaped.
//
// Input: the file's bytes, cut into lines at each LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "web/header_html.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Each '<' starts a span of the page's or its end, and nothing else.
void checkOnlySpans(const std::string& html) {
  for (auto at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const std::string_view rest = std::string_view(html).substr(at);
    check(rest.starts_with("<span class=\"f") || rest.starts_with("</span>"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size && lines.size() <= 100; ++i) {
    if (data[i] == '\n')
      lines.emplace_back();
    else
      lines.back() += static_cast<char>(data[i]);
  }
  const kivot::web::HeaderHtml html = kivot::web::headerHtml(lines);
  check(html.rows >= 0 && html.rows <= 23);
  check(html.columns >= 0 && html.columns <= 80);
  checkOnlySpans(html.pre);
  for (char c : html.text) check(c != '\n');
  return 0;
}
