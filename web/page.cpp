#include "web/page.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "formats/cp437.h"
#include "online/text_rules.h"
#include "web/page_assets.h"

namespace kivot::web {

namespace {

std::string base64OfHex(std::string_view hex) {
  constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto nibble = [](char c) { return static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); };
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string shown(std::string_view cp437) { return escapeHtml(cp437ToUtf8(cp437)); }

// One row as the page's script makes it from the node's JSON object, nothing between rows.
void appendRow(std::string& out, const online::NodeLine& line) {
  const online::EntryValues& v = line.shown;
  out += line.record.occupied() ? "<tr role=\"row\" class=\"on\">" : "<tr role=\"row\" class=\"free\">";
  const std::array<std::pair<std::string_view, std::string>, 5> cells = {{
      {"node", shown(online::trimmed(v.nodeText))},
      {"name", shown(v.name)},
      {"speed", shown(online::trimmed(v.baudText))},
      {"from", shown(v.location)},
      {"doing", shown(v.statusText)},
  }};
  for (const auto& [name, text] : cells) {
    out += "<td role=\"cell\" class=\"";
    out += name;
    out += "\">";
    out += text;
    out += "</td>";
  }
  out += "</tr>";
}

}  // namespace

std::string nodesInUse(const std::vector<online::NodeLine>& lines) {
  if (lines.empty()) return "No nodes.";
  const auto inUse =
      std::count_if(lines.begin(), lines.end(), [](const online::NodeLine& line) { return line.record.occupied(); });
  return std::to_string(inUse) + " of " + std::to_string(lines.size()) + " nodes in use.";
}

std::string pagePolicy() {
  return "default-src 'none'; script-src 'sha256-" + base64OfHex(kPageScriptSha256) + "'; style-src 'sha256-" +
         base64OfHex(kPageStyleSha256) + "'; connect-src 'self'; img-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string pageHtml(const PageParts& parts, const std::vector<online::NodeLine>& lines) {
  const std::string title =
      parts.bbsName.empty() ? std::string("Who's online") : "Who's online at " + shown(parts.bbsName);
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                     title + "</title>\n<style>";
  html += kPageStyle;
  html += "</style>\n</head>\n<body>\n<header>\n";
  if (parts.header != nullptr && parts.header->rows > 0) {
    // The art is one picture to a screen reader, which reads its words instead of its glyphs.
    // Drawn as large as its widest row lets it on the screen, in steps of ten columns.
    const int tens = std::clamp((parts.header->columns + 9) / 10, 1, 8);
    html += "<pre class=\"art c" + std::to_string(tens * 10) + "\"";
    if (parts.header->text.empty())
      html += " aria-hidden=\"true\">";
    else
      html += " role=\"img\" aria-label=\"" + escapeHtml(parts.header->text) + "\">";
    // The line end right behind <pre> is not shown, so a blank first row keeps its place.
    html += "\n";
    html += parts.header->pre;
    html += "</pre>\n";
  }
  html += "<h1>" + title + "</h1>\n</header>\n<main>\n";
  html += "<p id=\"summary\">" + nodesInUse(lines) + "</p>\n";
  html += "<table role=\"table\">\n<thead role=\"rowgroup\"><tr role=\"row\">"
          "<th role=\"columnheader\" scope=\"col\" class=\"node\">Node</th>"
          "<th role=\"columnheader\" scope=\"col\">Name</th>"
          "<th role=\"columnheader\" scope=\"col\" class=\"speed\">Speed</th>"
          "<th role=\"columnheader\" scope=\"col\">From</th>"
          "<th role=\"columnheader\" scope=\"col\">Doing</th></tr></thead>\n<tbody id=\"rows\" role=\"rowgroup\">";
  for (const online::NodeLine& line : lines) appendRow(html, line);
  html += "</tbody>\n</table>\n<p id=\"state\" role=\"status\">" + escapeHtml(parts.state) +
          "<noscript> Reload the page to see it again.</noscript></p>\n</main>\n<script>";
  html += kPageScript;
  html += "</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace kivot::web
