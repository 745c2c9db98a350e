#include "door/message_file.h"

#include <algorithm>
#include <cstdint>

#include "formats/byte_scan.h"
#include "online/text_rules.h"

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
  out += online::blankControls(senderName);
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

std::optional<MessageHeader> parseHeader(std::string_view line) {
  if (!line.starts_with(kHeaderStart) || !line.ends_with(':')) return std::nullopt;
  std::string_view t = line.substr(kHeaderStart.size());
  // The name runs to the blank in front of the last second code; the node follows it up to the
  // colon.
  auto second = t.rfind(kNodeStart);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view node = t.substr(second + kNodeStart.size());
  node.remove_suffix(1);
  return MessageHeader{t.substr(0, second), node};
}

std::optional<std::string> headerText(std::string_view line) {
  std::optional<MessageHeader> header = parseHeader(line);
  if (!header) return std::nullopt;
  return "Message from " + online::blankControls(header->name) + " on node " + online::blankControls(header->node) +
         ":";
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

namespace {

// The first CR, LF or Ctrl-Z from `from` on, or the size; eight bytes at a time, passing over
// at once any eight with no byte below 27 (all three lie below it).
std::size_t findStop(std::string_view bytes, std::size_t from) {
  std::size_t i = from;
  for (; bytes.size() - i >= 8; i += 8) {
    const std::uint64_t x = byte_scan::load(bytes.data() + i);
    if (byte_scan::below(x, kCtrlZ + 1) == 0) continue;
    const std::uint64_t stops = byte_scan::equal(x, '\r') | byte_scan::equal(x, '\n') | byte_scan::equal(x, kCtrlZ);
    if (stops != 0) return i + static_cast<std::size_t>(byte_scan::firstMarked(stops));
  }
  for (; i < bytes.size(); ++i)
    if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == kCtrlZ) return i;
  return bytes.size();
}

}  // namespace

// A line that lies whole in `bytes` goes on as a view of them; only a line in progress across
// two feeds, or one with a Ctrl-Z inside, is gathered in current_.
void MessageLineSplitter::feed(std::string_view bytes, const Sink& sink) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (afterCr_ && bytes[i] == '\n') {
      afterCr_ = false;
      ++i;
      continue;
    }
    afterCr_ = false;
    if (runs_ == TextRuns::Gathered && current_.empty() && !started_) {
      if (const TextLines run = TextLines::longestStartOf(bytes.substr(i)); !run.empty()) {
        sink(MessagePiece{run.bytes(), true, true, run});
        i += run.bytes().size();
        continue;
      }
    }
    const std::size_t stop = findStop(bytes, i);
    const std::size_t room = maxPiece_ - current_.size();
    if (stop - i > room) {  // the piece is full before the line ends
      current_.append(bytes.substr(i, room));
      i += room;
      handOn(current_, false, sink);
      continue;
    }
    const std::string_view part = bytes.substr(i, stop - i);
    i = stop;
    if (i == bytes.size()) {
      current_.append(part);
      break;
    }
    const char c = bytes[i++];
    if (c == kCtrlZ) {
      current_.append(part);
      continue;
    }
    if (current_.empty()) {
      handOn(part, true, sink);
    } else {
      current_.append(part);
      handOn(current_, true, sink);
    }
    afterCr_ = c == '\r';
  }
}

void MessageLineSplitter::finish(const Sink& sink) {
  if (!current_.empty() || started_) handOn(current_, true, sink);
  afterCr_ = false;
}

void MessageLineSplitter::handOn(std::string_view text, bool endsLine, const Sink& sink) {
  sink(MessagePiece{text, !started_, endsLine});
  current_.clear();
  started_ = !endsLine;
}

}  // namespace kivot::door
