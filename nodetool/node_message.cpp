#include "nodetool/node_message.h"

#include <vector>

#include "files/dos_path.h"
#include "formats/config_record.h"
#include "formats/cp437.h"
#include "nodetool/kivotnode.h"
#include "nodetool/node_text.h"
#include "online/listing_entry.h"
#include "online/online_message.h"

namespace kivot::nodetool {

namespace {

constexpr std::string_view kProgram = "kivotnode";

// The text as CP437, one line of the message's text a line: the words joined with blanks, or
// standard input's lines. Each line is turned into CP437 on its own (UTF-8, or CP437 bytes as
// they are), so that no character of another line's code page can make a line end.
std::optional<std::string> messageText(const SendMessage& message, std::istream* in) {
  std::string raw;
  if (message.fromInput) {
    if (!in) return std::string();
    raw.resize(kMaxMessageInput + 1);
    in->read(raw.data(), static_cast<std::streamsize>(raw.size()));
    raw.resize(static_cast<std::size_t>(in->gcount()));
    if (raw.size() > kMaxMessageInput) return std::nullopt;
  } else {
    for (const std::string& word : message.words) raw += (raw.empty() ? "" : " ") + word;
  }
  std::string text;
  std::size_t start = 0;
  while (start <= raw.size()) {
    std::size_t end = std::min(raw.find_first_of("\r\n", start), raw.size());
    text += fieldText(std::string_view(raw).substr(start, end - start), std::string::npos);
    if (end == raw.size()) break;
    text += '\n';
    start = end + (raw.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return text;
}

}  // namespace

int sendNodeMessage(const SendMessage& message, const MessageRun& run) {
  auto text = messageText(message, run.in);
  online::MessageBody body = text ? online::messageBodyOf(*text) : online::MessageBody{{}, "the message is too long"};
  if (!body.problem.empty()) {
    run.err << kProgram << ": " << body.problem << "\n";
    run.err.flush();
    return kExitUsage;
  }
  const ConfigRecord config = loadConfig(run.configDirectory + std::string(online::kConfigFile));
  const online::MessagePlaces places{run.raDirectory, files::directoryWithSeparator(config.semaphorePath()), run.bbs};
  const online::OutgoingMessage outgoing{fieldText(message.from, online::kNameColumns), online::kSysopNode, body.lines};

  std::vector<int> nodes;
  if (message.node) {
    nodes.push_back(*message.node);
  } else {
    for (const online::NodeLine& line : online::readNodeTable(run.raDirectory, run.configDirectory))
      if (line.record.occupied()) nodes.push_back(line.node);
  }
  std::string sent;
  for (int node : nodes)
    if (auto name = online::deliverMessage(places, node, outgoing))
      sent += "sent to node " + std::to_string(node) + " (" + cp437ToUtf8(*name) + ")\n";
  if (sent.empty()) {
    run.err << kProgram << ": "
            << (message.node ? "nobody is on node " + std::to_string(*message.node) : std::string("nobody is on line"))
            << "\n";
    run.err.flush();
    return kExitFileError;
  }
  edge::writeOutput(run.out, sent);
  return kExitDone;
}

}  // namespace kivot::nodetool
