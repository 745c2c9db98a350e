#include "spy/node_list.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "formats/cp437.h"
#include "formats/visible_controls.h"
#include "platform/spy/run_dir.h"
#include "spy/node_socket.h"

namespace kivot::spy {

namespace {

constexpr int kAnswerMs = 1000;

std::optional<NodeEntry> askNode(int socketFd) {
  OwnedFd fd(socketFd);
  if (!sendMessage(fd.get(), {MessageKind::Query, {}})) return std::nullopt;
  auto answer = awaitMessage(fd.get(), kAnswerMs);
  if (!answer || answer->kind != MessageKind::Info) return std::nullopt;
  const auto& f = answer->fields;
  auto node = nodeOfSocketName("node" + f[0] + ".sock");
  if (!node) return std::nullopt;
  NodeEntry e{*node, f[1], f[2], f[3], 0, f[5]};
  for (char c : f[4])
    if (c >= '0' && c <= '9' && e.since < (std::int64_t{1} << 50)) e.since = e.since * 10 + (c - '0');
  return e;
}

std::string timeText(std::int64_t since) {
  std::time_t t = static_cast<std::time_t>(since);
  std::tm tm{};
  char buf[32] = "?";
  if (localtime_r(&t, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// Padded to `width` characters on the screen: what the door said, its control codes made
// visible, cut to the column, the CP437 text shown as UTF-8.
std::string cell(const std::string& cp437, std::size_t width) {
  std::string text = visibleControls(cp437).substr(0, width);
  std::string out = cp437ToUtf8(text);
  out.append(width - text.size(), ' ');
  return out;
}

}  // namespace

NodeQuery queryNodes(const RunDirectory& runDirectory) {
  NodeQuery query;
  for (const std::string& name : runDirectory.socketNames()) {
    NodeConnection connection = connectNode(runDirectory, *nodeOfSocketName(name));
    if (connection.fd >= 0) {
      if (auto e = askNode(connection.fd)) query.entries.push_back(*e);
    } else if (connection.refused) {
      query.refused.push_back(connection.problem);
    }
  }
  std::sort(query.entries.begin(), query.entries.end(),
            [](const NodeEntry& a, const NodeEntry& b) { return a.node < b.node; });
  return query;
}

std::string formatNodeList(const std::vector<NodeEntry>& entries) {
  if (entries.empty()) return "no door is running\n";
  auto row = [](std::string& out, std::string_view node, const std::string& caller, const std::string& line,
                const std::string& charset, const std::string& since, const std::string& watchedBy) {
    out += node;
    out += "  ";
    for (auto [text, width] : {std::pair{&caller, 25}, {&line, 12}, {&charset, 7}, {&since, 16}}) {
      out += cell(*text, static_cast<std::size_t>(width));
      out += ' ';
    }
    out += watchedBy;
    out += '\n';
  };
  std::string out;
  row(out, "Node", "Caller", "Line", "Charset", "Since", "Watched by");
  for (const NodeEntry& e : entries) {
    char node[8];
    std::snprintf(node, sizeof node, "%4d", e.node);
    row(out, node, e.caller, e.line, e.charset, timeText(e.since), e.watchedBy.empty() ? "-" : doorText(e.watchedBy));
  }
  return out;
}

}  // namespace kivot::spy
