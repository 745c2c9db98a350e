#include "online/node_json.h"

#include <nlohmann/json.hpp>

#include "formats/cp437.h"
#include "online/text_rules.h"

namespace kivot::online {

std::string nodeTableJson(const std::vector<NodeLine>& lines) {
  using Json = nlohmann::ordered_json;
  Json nodes = Json::array();
  for (const NodeLine& line : lines) {
    bool online = line.record.occupied();
    Json entry;
    entry["node"] = line.node;
    entry["online"] = online;
    entry["line"] = online ? Json(line.record.nodeNumber) : Json(nullptr);
    entry["name"] = cp437ToUtf8(line.shown.name);
    entry["speed"] = trimmed(line.shown.baudText);
    entry["baud"] = online ? Json(line.record.baud) : Json(nullptr);
    entry["from"] = cp437ToUtf8(line.shown.location);
    entry["status"] = online ? Json(line.record.statusCode) : Json(nullptr);
    entry["doing"] = cp437ToUtf8(line.shown.statusText);
    nodes.push_back(std::move(entry));
  }
  Json document;
  document["nodes"] = std::move(nodes);
  return document.dump(2) + "\n";
}

}  // namespace kivot::online
