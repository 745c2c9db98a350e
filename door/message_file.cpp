#include "door/message_file.h"

#include "door/text_rules.h"

namespace kivot::door {

namespace {

constexpr std::string_view kHeaderStart = "\x0b]497 ";
constexpr std::string_view kHeaderTest = "\x0b]497";
constexpr std::string_view kNodeStart = " \x0b]496 ";
constexpr std::string_view kStopLine = "\x0b]258\x01";
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kCtrlZ = 26;

}  // namespace

std::string encodeMessage(std::string_view senderName, int senderNode, const std::vector<std::string>& body) {
  std::string out;
  out += kHeaderStart;
  out += blankControls(senderName);
  out += kNodeStart;
  out += std::to_string(senderNode);
  out += ":";
  out += kLineEnd;
  for (const std::string& line : body) {
    out += line;
    out += kLineEnd;
  }
  out += kStopLine;
  out += kLineEnd;
  return out;
}

MessageLineKind kindOf(std::string_view line) {
  if (line.starts_with(kHeaderTest)) return MessageLineKind::Header;
  if (line == kStopLine) return MessageLineKind::Stop;
  return MessageLineKind::Text;
}

std::optional<std::string> headerText(std::string_view line) {
  if (!line.starts_with(kHeaderStart)) return std::nullopt;
  std::string_view t = line.substr(kHeaderStart.size());
  // The name runs to the blank in front of the second code; the node follows it up to the colon.
  auto second = t.find('\x0b');
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  if (t.substr(second - 1, kNodeStart.size()) != kNodeStart) return std::nullopt;
  std::string_view name = t.substr(0, second - 1);
  std::string_view node = t.substr(second - 1 + kNodeStart.size());
  if (!node.ends_with(':')) return std::nullopt;
  node.remove_suffix(1);
  return "Message from " + blankControls(name) + " on node " + blankControls(node) + ":";
}

std::vector<std::string> splitMessageLines(std::string_view bytes, bool completeOnly, std::size_t* consumed) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t used = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < bytes.size()) {
        if (bytes[i + 1] == '\n') ++i;
      } else if (c == '\r' && completeOnly) {
        break;  // a CR at the very end may yet be followed by its LF
      }
      lines.push_back(std::move(current));
      current.clear();
      used = i + 1;
    } else if (c != kCtrlZ) {
      current += c;
    }
  }
  if (!completeOnly) {
    if (!current.empty()) lines.push_back(std::move(current));
    used = bytes.size();
  }
  if (consumed) *consumed = used;
  return lines;
}

}  // namespace kivot::door
