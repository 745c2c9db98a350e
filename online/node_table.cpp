#include "online/node_table.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/record_file.h"
#include "formats/config_record.h"
#include "online/text_rules.h"

namespace kivot::online {

namespace {

constexpr int kRecordsAtOnce = 5;  // as the listing reads a page

std::string shownAs(std::string_view value, std::size_t columns) {
  std::string text = blankControls(value);
  if (text.size() > columns) text.resize(columns);
  return text;
}

EntryValues asDrawn(const EntryValues& v) {
  return {v.nodeText, shownAs(v.name, kNameColumns), shownAs(v.baudText, kBaudColumns),
          shownAs(v.location, kLocationColumns), shownAs(v.statusText, kStatusColumns)};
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
std::vector<NodeLine> readNodeTable(std::string_view raDirectory, std::string_view configDirectory,
                                    const OwnerChecks& checks) {
  std::string configPath = std::string(configDirectory) + std::string(kConfigFile);
  bool configured = files::fileExists(configPath);
  ConfigRecord config = configured ? loadConfig(configPath) : ConfigRecord::defaults();
  const files::DirectoryNames names(raDirectory);
  std::unique_ptr<files::RecordFile> records = openRecords(names, raDirectory);
  const OwnerFiles owners(raDirectory, &names);
  long count = configured ? config.nodeCount() : std::min<long>(records ? records->recordCount() : 0, kMaxNode);

  std::vector<NodeLine> lines;
  for (int first = 1; first <= count; first += kRecordsAtOnce) {
    int onPage = static_cast<int>(std::min<long>(kRecordsAtOnce, count - first + 1));
    std::array<NodeStatus, 5> page{};
    if (records) page = readNodeRecords(*records, first, onPage);
    for (int r = 0; r < onPage; ++r) {
      int node = first + r;
      const NodeStatus record = liveRecord(owners, node, page[static_cast<std::size_t>(r)], checks);
      lines.push_back({node, record, asDrawn(nodeEntry(node, record, raDirectory, config, {}, &names))});
    }
  }
  if (records) records->close();
  return lines;
}

}  // namespace kivot::online
