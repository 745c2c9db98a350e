#include "door/message_file.h"

#include <algorithm>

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
  std::size_t used = completeOnly ? completeLinesEnd(bytes) : bytes.size();
  MessageLineSplitter splitter;
  auto collect = [&](const MessagePiece& piece) {
    if (piece.startsLine) lines.emplace_back();
    lines.back() += piece.text;
  };
  splitter.feed(bytes.substr(0, used), collect);
  if (!completeOnly) splitter.finish(collect);
  if (consumed) *consumed = used;
  return lines;
}

std::size_t completeLinesEnd(std::string_view bytes, bool lastCrEnds) {
  for (std::size_t i = bytes.size(); i > 0; --i) {
    char c = bytes[i - 1];
    if (c == '\n' || (c == '\r' && (i < bytes.size() || lastCrEnds))) return i;
  }
  return 0;
}

void MessageLineSplitter::feed(std::string_view bytes, const Sink& sink) {
  static constexpr std::string_view kStops("\r\n\x1a", 3);
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (afterCr_ && bytes[i] == '\n') {
      afterCr_ = false;
      ++i;
      continue;
    }
    afterCr_ = false;
    std::size_t stop = std::min(bytes.find_first_of(kStops, i), bytes.size());
    std::size_t room = maxPiece_ - current_.size();
    if (stop - i > room) {  // the piece is full before the line ends
      current_.append(bytes.substr(i, room));
      i += room;
      handOn(false, sink);
      continue;
    }
    current_.append(bytes.substr(i, stop - i));
    i = stop;
    if (i == bytes.size()) break;
    char c = bytes[i++];
    if (c == kCtrlZ) continue;
    handOn(true, sink);
    afterCr_ = c == '\r';
  }
}

void MessageLineSplitter::finish(const Sink& sink) {
  if (!current_.empty() || started_) handOn(true, sink);
  afterCr_ = false;
}

void MessageLineSplitter::handOn(bool endsLine, const Sink& sink) {
  sink(MessagePiece{current_, !started_, endsLine});
  current_.clear();
  started_ = !endsLine;
}

}  // namespace kivot::door
