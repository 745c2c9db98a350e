#include "online/online_message.h"

#include "files/dos_error.h"
#include "files/record_file.h"
#include "files/text_file.h"
#include "files/whole_append.h"
#include "formats/node_status.h"
#include "online/node_owner.h"
#include "online/node_table.h"
#include "online/text_rules.h"

namespace kivot::online {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The text's lines: each ends at CR LF, a lone CR or a lone LF.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Appends the line in pieces of at most kMessageLineWidth, each broken at its last blank.
void appendWrapped(std::string line, std::vector<std::string>& out) {
  for (;;) {
    std::string_view rest = withoutTrailingBlanks(line);
    if (rest.size() <= kMessageLineWidth) {
      out.emplace_back(rest);
      return;
    }
    // A blank just past the width ends the piece as well as one inside it.
    std::size_t blank = rest.substr(0, kMessageLineWidth + 1).rfind(' ');
    std::size_t cut = blank == std::string_view::npos || blank == 0 ? kMessageLineWidth : blank;
    out.emplace_back(withoutTrailingBlanks(rest.substr(0, cut)));
    std::size_t next = rest.find_first_not_of(' ', cut);
    line = std::string(rest.substr(next == std::string_view::npos ? rest.size() : next));
  }
}

// The node's record as it is now; a missing USERON.BBS holds nobody and is not created.
NodeStatus currentRecord(const std::string& raDirectory, int node) {
  try {
    files::RecordFile file(raDirectory + std::string(kNodeStatusFile), NodeStatus::kSize,
                           files::RecordFile::Open::Existing);
    NodeStatus record = readNodeRecords(file, node, 1)[0];
    file.close();
    return record;
  } catch (const files::DosError& e) {
    if (e.code() != files::err::kFileNotFound) throw;
    return {};
  }
}

}  // namespace

std::string encodeMessage(std::string_view senderName, int senderNode, const std::vector<std::string>& body) {
  std::string out;
  out += kMessageHeaderStart;
  out += blankControls(senderName);
  out += kMessageNodeStart;
  out += std::to_string(senderNode);
  out += ":";
  out += kLineEnd;
  for (const std::string& line : body) {
    out += line;
    out += kLineEnd;
  }
  out += kMessageStopLine;
  out += kLineEnd;
  return out;
}

std::string messagePath(std::string_view semaphoreDirectory, int node) {
  return std::string(semaphoreDirectory) + "NODE" + std::to_string(node) + ".RA";
}

MessageBody messageBodyOf(std::string_view cp437Text) {
  MessageBody body;
  for (std::string_view line : linesOf(cp437Text)) appendWrapped(blankControls(line), body.lines);
  while (!body.lines.empty() && trimmed(body.lines.back()).empty()) body.lines.pop_back();
  if (body.lines.empty()) {
    body.problem = "the message is empty";
  } else if (body.lines.size() > kMessageLines) {
    body.problem = "the message has " + std::to_string(body.lines.size()) + " lines of up to " +
                   std::to_string(kMessageLineWidth) + " characters; " + std::to_string(kMessageLines) +
                   " is the most a message takes";
    body.lines.clear();
  } else {
    body.lines.emplace_back();
  }
  return body;
}

std::optional<std::string> deliverMessage(const MessagePlaces& places, int node, const OutgoingMessage& message) {
  const NodeStatus record = liveRecord(OwnerFiles(places.raDirectory), node, currentRecord(places.raDirectory, node));
  if (!record.occupied()) return std::nullopt;
  // The BBS shows the typed lines: the empty one that ends the body is not one of them.
  const std::vector<std::string> typed(message.body.begin(),
                                       message.body.empty() ? message.body.end() : message.body.end() - 1);
  if (!places.bbs || !places.bbs->deliver(node, {message.senderName, message.senderNode, typed}))
    files::appendWhole(messagePath(places.semaphoreDirectory, node),
                       encodeMessage(message.senderName, message.senderNode, message.body));
  return record.userName;
}

}  // namespace kivot::online
