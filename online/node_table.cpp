#include "online/node_table.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/record_file.h"
#include "formats/config_record.h"
#include "online/text_rules.h"

namespace kivot::online {

namespace {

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
std::unique_ptr<files::RecordFile> openRecords(const files::DirectoryNames& names) {
  try {
    return std::make_unique<files::RecordFile>(names.fileAtOrNew(kNodeStatusFile), NodeStatus::kSize,
                                               files::RecordFile::Open::Existing);
  } catch (const files::DosError& e) {
    if (e.code() != files::err::kFileNotFound) throw;
    return nullptr;
  }
}

}  // namespace

// The RemoteAccess directory is listed once and each node's files are looked up among its names,
// so that a node without an activity, label or owner file costs no look-up of the host, and those
// it has are opened from the directory held open, which no open walks the path to again.
std::vector<NodeLine> readNodeTable(std::string_view raDirectory, std::string_view configDirectory,
                                    const OwnerChecks& checks) {
  std::string configPath = std::string(configDirectory) + std::string(kConfigFile);
  bool configured = files::fileExists(configPath);
  ConfigRecord config = configured ? loadConfig(configPath) : ConfigRecord::defaults();
  const files::DirectoryNames names(raDirectory);
  std::unique_ptr<files::RecordFile> records = openRecords(names);
  const OwnerFiles owners(raDirectory, &names);
  const int nodes = configured ? config.nodeCount()
                               : static_cast<int>(std::min<long>(records ? records->recordCount() : 0, kMaxNode));
  std::vector<NodeStatus> read = records ? readNodeRecordRange(*records, 1, nodes) : std::vector<NodeStatus>();
  read.resize(static_cast<std::size_t>(nodes));  // no USERON.BBS: every node free
  std::vector<NodeLine> lines;
  for (int node = 1; node <= nodes; ++node) {
    JudgedRecord judged = judgedRecord(owners, node, read[static_cast<std::size_t>(node - 1)], checks);
    EntryValues shown = asDrawn(nodeEntry(node, judged.record, raDirectory, config, {}, &names));
    lines.push_back({node, std::move(judged.record), std::move(shown), std::move(judged.owner)});
  }
  if (records) records->close();
  return lines;
}

}  // namespace kivot::online
