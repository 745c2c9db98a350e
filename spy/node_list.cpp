#include "spy/node_list.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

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
  if (!answer) return std::nullopt;
  return doorInfoOf(*answer);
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

std::string formatNodeJson(const std::vector<NodeEntry>& entries) {
  using Json = nlohmann::ordered_json;
  auto moment = [](std::int64_t t) { return t == 0 ? Json(nullptr) : Json(t); };
  Json doors = Json::array();
  for (const NodeEntry& e : entries) {
    Json door;
    door["node"] = e.node;
    door["caller"] = cp437ToUtf8(e.caller);
    door["line"] = cp437ToUtf8(e.line);
    door["charset"] = cp437ToUtf8(e.charset);
    door["since"] = e.since;
    door["watched_by"] = e.watchedBy.empty() ? Json(nullptr) : Json(cp437ToUtf8(e.watchedBy));
    door["time_up"] = moment(e.timeUp);
    door["last_key"] = moment(e.lastKey);
    doors.push_back(std::move(door));
  }
  Json document;
  document["doors"] = std::move(doors);
  return document.dump(2) + "\n";
}

}  // namespace kivot::spy
