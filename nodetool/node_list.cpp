#include "nodetool/node_list.h"

#include <algorithm>
#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "door/text_rules.h"
#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/record_file.h"
#include "formats/config_record.h"
#include "formats/cp437.h"
#include "nodetool/command_line.h"
#include "nodetool/node_files.h"

namespace kivot::nodetool {

namespace {

constexpr std::string_view kConfigFile = "KIVOT.CFG";
constexpr int kRecordsAtOnce = 5;  // as the listing reads a page

std::string shownAs(std::string_view value, std::size_t columns) {
  std::string text = door::blankControls(value);
  if (text.size() > columns) text.resize(columns);
  return text;
}

door::EntryValues asDrawn(const door::EntryValues& v) {
  return {v.nodeText, shownAs(v.name, door::kNameColumns),
          shownAs(v.baudText, door::kBaudColumns), shownAs(v.location, door::kLocationColumns),
          shownAs(v.statusText, door::kStatusColumns)};
}

// How many records USERON.BBS holds, or nothing when it is missing: a listing only reads, and the
// doors create the file at their first listing. A missing directory is still an error.
std::optional<long> recordsIn(const std::string& statusPath) {
  try {
    return files::RecordFile(statusPath, NodeStatus::kSize, files::RecordFile::Open::Existing).recordCount();
  } catch (const files::DosError& e) {
    if (e.code() != files::err::kFileNotFound) throw;
    return std::nullopt;
  }
}

}  // namespace

std::vector<NodeLine> readNodeLines(std::string_view raDirectory, std::string_view configDirectory,
                                    const door::OwnerChecks& checks) {
  std::string configPath = std::string(configDirectory) + std::string(kConfigFile);
  std::string statusPath = std::string(raDirectory) + std::string(kNodeStatusFile);
  bool configured = files::fileExists(configPath);
  ConfigRecord config = configured ? loadConfig(configPath) : ConfigRecord::defaults();
  std::optional<long> records = recordsIn(statusPath);
  long count = configured ? config.nodeCount() : std::min<long>(records.value_or(0), kMaxNode);

  std::vector<NodeLine> lines;
  for (int first = 1; first <= count; first += kRecordsAtOnce) {
    int onPage = static_cast<int>(std::min<long>(kRecordsAtOnce, count - first + 1));
    std::array<NodeStatus, 5> page{};
    if (records) page = readNodeRecords(statusPath, first, onPage);
    for (int r = 0; r < onPage; ++r) {
      int node = first + r;
      const NodeStatus record = door::liveRecord(raDirectory, node, page[static_cast<std::size_t>(r)], checks);
      lines.push_back({node, record, asDrawn(door::nodeEntry(node, record, raDirectory, config))});
    }
  }
  return lines;
}

std::string listingTable(const std::vector<NodeLine>& lines) {
  const std::string heading = door::fitTo("Node", 5) + door::fitTo("Name", door::kNameColumns + 1) +
                              door::fitTo("Speed", door::kBaudColumns + 2) +
                              door::fitTo("From", door::kLocationColumns + 2) + "Doing";
  std::string table(door::withoutTrailingBlanks(heading));
  table += '\n';
  for (const NodeLine& line : lines) {
    const door::EntryValues& v = line.shown;
    std::string row = v.nodeText + "  " + door::fitTo(v.name, door::kNameColumns) + " " +
                      door::fitTo(v.baudText, door::kBaudColumns) + "  " +
                      door::fitTo(v.location, door::kLocationColumns) + "  " + v.statusText;
    table += cp437ToUtf8(door::withoutTrailingBlanks(row));
    table += '\n';
  }
  return table;
}

std::string listingJson(const std::vector<NodeLine>& lines) {
  using Json = nlohmann::ordered_json;
  Json nodes = Json::array();
  for (const NodeLine& line : lines) {
    bool online = line.record.occupied();
    Json entry;
    entry["node"] = line.node;
    entry["online"] = online;
    entry["line"] = online ? Json(line.record.nodeNumber) : Json(nullptr);
    entry["name"] = cp437ToUtf8(line.shown.name);
    entry["speed"] = door::trimmed(line.shown.baudText);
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

}  // namespace kivot::nodetool
