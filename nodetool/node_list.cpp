#include "nodetool/node_list.h"

#include <algorithm>
#include <array>
#include <memory>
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
  return {v.nodeText, shownAs(v.name, door::kNameColumns), shownAs(v.baudText, door::kBaudColumns),
          shownAs(v.location, door::kLocationColumns), shownAs(v.statusText, door::kStatusColumns)};
}

// USERON.BBS opened once for every record, or none when it is missing: a listing only reads, and
// the doors create the file at their first listing. A missing directory is still an error.
std::unique_ptr<files::RecordFile> openRecords(const files::DirectoryNames& names, std::string_view raDirectory) {
  auto found = names.hostPathOf(kNodeStatusFile);
  try {
    return std::make_unique<files::RecordFile>(found ? *found : std::string(raDirectory) + std::string(kNodeStatusFile),
                                               NodeStatus::kSize, files::RecordFile::Open::Existing);
  } catch (const files::DosError& e) {
    if (e.code() != files::err::kFileNotFound) throw;
    return nullptr;
  }
}

}  // namespace

// The RemoteAccess directory is listed once and each node's files are looked up among its names,
// so that a node without an activity, label or owner file costs no look-up of the host.
std::vector<NodeLine> readNodeLines(std::string_view raDirectory, std::string_view configDirectory,
                                    const door::OwnerChecks& checks) {
  std::string configPath = std::string(configDirectory) + std::string(kConfigFile);
  bool configured = files::fileExists(configPath);
  ConfigRecord config = configured ? loadConfig(configPath) : ConfigRecord::defaults();
  const files::DirectoryNames names(raDirectory);
  std::unique_ptr<files::RecordFile> records = openRecords(names, raDirectory);
  long count = configured ? config.nodeCount() : std::min<long>(records ? records->recordCount() : 0, kMaxNode);

  std::vector<NodeLine> lines;
  for (int first = 1; first <= count; first += kRecordsAtOnce) {
    int onPage = static_cast<int>(std::min<long>(kRecordsAtOnce, count - first + 1));
    std::array<NodeStatus, 5> page{};
    if (records) page = readNodeRecords(*records, first, onPage);
    for (int r = 0; r < onPage; ++r) {
      int node = first + r;
      const NodeStatus record = door::liveRecord(raDirectory, node, page[static_cast<std::size_t>(r)], checks, &names);
      lines.push_back({node, record, asDrawn(door::nodeEntry(node, record, raDirectory, config, nullptr, &names))});
    }
  }
  if (records) records->close();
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
