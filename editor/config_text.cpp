#include "editor/config_text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "editor/strict_utf8.h"
#include "formats/counted_text.h"
#include "formats/cp437.h"

namespace kivot::editor {

namespace {

enum class Kind { Text, Number, Colour, Reserved };

struct Setting {
  std::string_view name;
  Kind kind;
  std::size_t offset;
  std::size_t width = 0;  // of a text
};

using R = ConfigRecord;

constexpr std::size_t colourAt(ConfigColour c) { return R::kColoursOffset + static_cast<std::size_t>(c); }
constexpr std::size_t statusAt(int k) {
  return R::kStatusTextOffset + R::kStatusTextStride * static_cast<std::size_t>(k - 1);
}

// The record's fields in the order of the record.
constexpr Setting kSettings[] = {
    {"sysop_name", Kind::Text, R::kSysopNameOffset, R::kSysopNameWidth},
    {"bbs_name", Kind::Text, R::kBbsNameOffset, R::kBbsNameWidth},
    {"semaphore_path", Kind::Text, R::kSemaphorePathOffset, R::kSemaphorePathWidth},
    {"node_count", Kind::Number, R::kNodeCountOffset},
    {"color_line", Kind::Colour, colourAt(ConfigColour::Line)},
    {"color_name", Kind::Colour, colourAt(ConfigColour::Name)},
    {"color_baud", Kind::Colour, colourAt(ConfigColour::Baud)},
    {"color_location", Kind::Colour, colourAt(ConfigColour::Location)},
    {"color_status", Kind::Colour, colourAt(ConfigColour::Status)},
    {"color_prompt", Kind::Colour, colourAt(ConfigColour::Prompt)},
    {"color_hotkey", Kind::Colour, colourAt(ConfigColour::Hotkey)},
    {"color_number", Kind::Colour, colourAt(ConfigColour::Number)},
    {"color_colon", Kind::Colour, colourAt(ConfigColour::Colon)},
    {"color_page_text", Kind::Colour, colourAt(ConfigColour::PageText)},
    {"color_header", Kind::Colour, colourAt(ConfigColour::Header)},
    {"status_text[1]", Kind::Text, statusAt(1), R::kStatusTextWidth},
    {"status_text[2]", Kind::Text, statusAt(2), R::kStatusTextWidth},
    {"status_text[3]", Kind::Text, statusAt(3), R::kStatusTextWidth},
    {"status_text[4]", Kind::Text, statusAt(4), R::kStatusTextWidth},
    {"status_text[5]", Kind::Text, statusAt(5), R::kStatusTextWidth},
    {"status_text[6]", Kind::Text, statusAt(6), R::kStatusTextWidth},
    {"status_text[7]", Kind::Text, statusAt(7), R::kStatusTextWidth},
    {"status_text[8]", Kind::Text, statusAt(8), R::kStatusTextWidth},
    {"top_line", Kind::Number, R::kTopLineOffset},
    {"reserved", Kind::Reserved, R::kReservedOffset, R::kReservedSize},
};

// What the text form says before a setting's line, where it needs saying.
std::string_view noteBefore(std::string_view name) {
  if (name == "node_count") return "\n";
  if (name == "color_line")
    return "\n# Colours: background x 16 + foreground. 0 black, 1 blue, 2 green, 3 cyan, 4 red,\n"
           "# 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 light blue, 10 light green,\n"
           "# 11 light cyan, 12 light red, 13 light magenta, 14 yellow, 15 white; background 0 to 7.\n";
  if (name == "status_text[1]")
    return "\n# What the listing shows for RemoteAccess's status codes 1 to 8: browsing, file transfer,\n"
           "# message base, door, SysOp chat, questionnaire, real-time conference, new user.\n";
  if (name == "top_line") return "\n# The screen row where the listing starts below HEADER.ANS.\n";
  if (name == "reserved") return "\n# The 204 bytes no program uses, in hex; the zeros at the end are left out.\n";
  return {};
}

constexpr char kHex[] = "0123456789ABCDEF";

bool plainIsExact(std::string_view cp437) {
  if (cp437.empty()) return true;
  if (cp437.front() == ' ' || cp437.back() == ' ' || cp437.front() == '"') return false;
  return std::none_of(cp437.begin(), cp437.end(), [](char c) { return isControlCode(c); });
}

std::string textValue(std::string_view cp437) {
  if (plainIsExact(cp437)) return cp437ToUtf8(cp437);
  std::string out = "\"";
  for (char c : cp437) {
    auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (isControlCode(b)) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      appendUtf8(out, b);
    }
  }
  return out + "\"";
}

std::string_view trimmed(std::string_view s) {
  auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line being read: its number and setting, for messages.
struct Line {
  int number;
  const Setting& setting;

  [[noreturn]] void fail(const std::string& message) const {
    throw TextLineError(number, std::string(setting.name) + ": " + message);
  }
};

// The CP437 bytes of a text value, quoted or plain.
std::string parseText(const Line& line, std::string_view value) {
  std::string result;
  if (!value.empty() && value.front() == '"') {
    if (value.size() < 2 || value.back() != '"') line.fail("a quoted text must end with \"");
    std::string_view inner = value.substr(1, value.size() - 2);
    std::string cp437;
    // Escaped bytes are CP437 already; the rest is UTF-8, converted piece by piece.
    for (std::size_t i = 0; i < inner.size();) {
      std::size_t escape = inner.find_first_of("\\\"", i);
      std::string_view piece = inner.substr(i, escape == std::string_view::npos ? std::string_view::npos : escape - i);
      StrictCp437 converted = strictUtf8ToCp437(piece);
      if (converted.problem) line.fail(converted.problem->message);
      cp437 += converted.text;
      if (escape == std::string_view::npos) break;
      if (inner[escape] == '"') line.fail("a \" inside a quoted text is written \\\"");
      if (escape + 1 < inner.size() && (inner[escape + 1] == '"' || inner[escape + 1] == '\\')) {
        cp437 += inner[escape + 1];
        i = escape + 2;
      } else if (escape + 3 < inner.size() && inner[escape + 1] == 'x' && hexDigit(inner[escape + 2]) >= 0 &&
                 hexDigit(inner[escape + 3]) >= 0) {
        cp437 += static_cast<char>(hexDigit(inner[escape + 2]) * 16 + hexDigit(inner[escape + 3]));
        i = escape + 4;
      } else {
        line.fail("a \\ in a quoted text starts \\\", \\\\ or \\xHH");
      }
    }
    result = std::move(cp437);
  } else {
    StrictCp437 converted = strictUtf8ToCp437(value);
    if (converted.problem) line.fail(converted.problem->message);
    result = std::move(converted.text);
  }
  if (result.size() > line.setting.width)
    line.fail("is " + std::to_string(result.size()) + " characters long; it holds at most " +
              std::to_string(line.setting.width));
  return result;
}

// A new text takes what the editor's fields take: a control code (typed, escaped, or as the
// glyph the PC shows for it) is refused.
void refuseControlCodes(const Line& line, std::string_view cp437) {
  auto at = std::find_if(cp437.begin(), cp437.end(), [](char c) { return isControlCode(c); });
  if (at == cp437.end()) return;
  line.fail("character " + std::to_string(at - cp437.begin() + 1) + " is the control code " +
            std::to_string(static_cast<std::uint8_t>(*at)) + "; a text takes printable characters only");
}

std::uint8_t parseByte(const Line& line, std::string_view value) {
  bool digits = !value.empty() && value.size() <= 3 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  int n = digits ? std::stoi(std::string(value)) : -1;
  if (n < 0 || n > 255) line.fail("must be a whole number from 0 to 255, not \"" + std::string(value) + "\"");
  return static_cast<std::uint8_t>(n);
}

std::vector<std::uint8_t> parseReserved(const Line& line, std::string_view value) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == ' ' || value[i] == '\t') {
      ++i;
    } else if (i + 1 < value.size() && hexDigit(value[i]) >= 0 && hexDigit(value[i + 1]) >= 0) {
      bytes.push_back(static_cast<std::uint8_t>(hexDigit(value[i]) * 16 + hexDigit(value[i + 1])));
      i += 2;
    } else {
      line.fail("must be bytes in hex (two digits each), not \"" + std::string(value.substr(i, 8)) + "\"");
    }
  }
  if (bytes.size() > line.setting.width)
    line.fail("holds " + std::to_string(line.setting.width) + " bytes, not " + std::to_string(bytes.size()));
  bytes.resize(line.setting.width);  // the zeros at the end may be left out
  return bytes;
}

const Setting* settingNamed(std::string_view name) {
  for (const Setting& s : kSettings)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

std::string exportConfigText(const ConfigRecord& record) {
  std::string out = "# KIVOT.CFG as text: kivotcfg --import reads it back. Texts are UTF-8 here; one in double\n"
                    "# quotes keeps its blanks and may hold \\\" \\\\ and \\xHH. A setting left out keeps its value.\n";
  const auto& bytes = record.bytes();
  for (const Setting& s : kSettings) {
    out += noteBefore(s.name);
    std::string value;
    switch (s.kind) {
      case Kind::Text:
        value = textValue(decodeCounted(bytes, s.offset, s.width));
        break;
      case Kind::Number:
      case Kind::Colour:
        value = std::to_string(bytes[s.offset]);
        break;
      case Kind::Reserved: {
        std::size_t used = s.width;
        while (used > 0 && bytes[s.offset + used - 1] == 0) --used;
        for (std::size_t i = 0; i < used; ++i) {
          if (i > 0) value += ' ';
          value += kHex[bytes[s.offset + i] >> 4];
          value += kHex[bytes[s.offset + i] & 15];
        }
        break;
      }
    }
    std::string name(s.name);
    name.resize(std::max<std::size_t>(name.size(), 15), ' ');
    out += name + " =" + (value.empty() ? "" : " " + value) + "\n";
  }
  return out;
}

ConfigRecord importConfigText(std::string_view text, const ConfigRecord& base) {
  ConfigRecord record = base;
  auto& bytes = record.bytes();
  text = withoutByteOrderMark(text);
  std::map<std::string_view, int> seenOn;
  int number = 0;
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view content = trimmed(raw);
    if (content.empty() || content.front() == '#') continue;

    std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) throw TextLineError(number, "expected \"name = value\"");
    std::string_view name = trimmed(content.substr(0, eq));
    const Setting* setting = settingNamed(name);
    if (!setting) throw TextLineError(number, "no setting is called \"" + std::string(name) + "\"");
    Line line{number, *setting};
    if (auto seen = seenOn.find(setting->name); seen != seenOn.end())
      line.fail("already set on line " + std::to_string(seen->second));
    seenOn[setting->name] = number;

    std::string_view value = trimmed(content.substr(eq + 1));
    switch (setting->kind) {
      case Kind::Text: {
        std::string cp437 = parseText(line, value);
        // Repeating the value keeps the field's bytes, whatever lies behind its length (and a
        // control code a record already holds, as the editor keeps a field it was not told to
        // change).
        if (decodeCounted(bytes, setting->offset, setting->width) == cp437) break;
        refuseControlCodes(line, cp437);
        encodeCounted(bytes, setting->offset, setting->width, cp437);
        break;
      }
      case Kind::Number:
      case Kind::Colour:
        bytes[setting->offset] = parseByte(line, value);
        break;
      case Kind::Reserved: {
        std::vector<std::uint8_t> reserved = parseReserved(line, value);
        std::copy(reserved.begin(), reserved.end(), bytes.begin() + static_cast<std::ptrdiff_t>(setting->offset));
        break;
      }
    }
  }
  return record;
}

}  // namespace kivot::editor
