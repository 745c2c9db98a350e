#include "nodetool/node_files.h"

#include "files/dos_path.h"
#include "files/text_file.h"
#include "nodetool/node_text.h"
#include "online/listing_entry.h"
#include "platform/process_probe.h"

namespace kivot::nodetool {

namespace {

constexpr std::int64_t kSecondsPerMinute = 60;

std::string nodeStatusPath(std::string_view raDirectory) {
  return std::string(raDirectory) + std::string(online::kNodeStatusFile);
}

void removeNodeFiles(std::string_view raDirectory, int node) {
  files::deleteIfPresent(online::activityPath(raDirectory, node));
  files::deleteIfPresent(online::ownerPath(raDirectory, node));
}

}  // namespace

NodeStatus recordFor(const SetNode& request) {
  NodeStatus record;
  record.userName = fieldText(request.name, NodeStatus::kUserNameWidth);
  record.nodeNumber = request.node;
  record.baud = request.speed;
  record.location = fieldText(request.from, NodeStatus::kLocationWidth);
  record.statusCode = request.status;
  if (request.doing) record.activityText = fieldText(*request.doing, NodeStatus::kActivityWidth);
  return record;
}

std::optional<online::NodeOwner> ownerFor(const SetNode& request, std::int64_t now, std::string_view machine) {
  if (!request.ownerPid && !request.ttlMinutes) return std::nullopt;
  online::NodeOwner owner;
  owner.name = recordFor(request).userName;
  if (request.ownerPid) {
    owner.pid = *request.ownerPid;
    owner.machine = machine;
    owner.startTicks = processStartTicks(owner.pid).value_or(0);
  }
  if (request.ttlMinutes) owner.until = now + *request.ttlMinutes * kSecondsPerMinute;
  return owner;
}

void setNode(std::string_view raDirectory, const SetNode& request, const std::optional<online::NodeOwner>& owner) {
  if (request.doing) {
    const std::string activity = online::activityPath(raDirectory, request.node);
    const std::string doing = fieldText(*request.doing, online::kStatusColumns);
    if (online::readActivity(activity) != doing) files::writeLineFile(activity, doing);
  }
  if (owner)
    files::writeLineFile(online::ownerPath(raDirectory, request.node), online::encodeOwnerLine(*owner));
  else if (files::fileExists(online::ownerPath(raDirectory, request.node)))
    files::deleteIfPresent(online::ownerPath(raDirectory, request.node));
  writeNodeRecordIfChanged(nodeStatusPath(raDirectory), request.node, recordFor(request));
}

void freeNode(std::string_view raDirectory, int node) {
  writeEmptyNodeRecord(nodeStatusPath(raDirectory), node);
  removeNodeFiles(raDirectory, node);
}

Sweep sweepNodes(std::string_view raDirectory, const online::OwnerChecks& checks) {
  Sweep sweep;
  const std::string statusPath = nodeStatusPath(raDirectory);
  // Listed once: a node without an owner file costs no look of its own.
  const files::DirectoryNames names(raDirectory);
  const online::OwnerFiles owners(raDirectory, &names);
  sweep.trust = owners.trust();
  for (int node = 1; node <= kMaxNode; ++node) {
    const online::OwnerFile file = owners.read(node);
    if (file.kind == online::OwnerFile::Kind::Stranger) sweep.ignored.push_back({node, file.writer});
    if (file.kind != online::OwnerFile::Kind::Owner) continue;
    const NodeStatus record = readOneNodeRecord(statusPath, node);
    const online::OwnerVerdict verdict = online::judgeOwner(file.owner, record, checks);
    if (verdict == online::OwnerVerdict::Live) continue;
    // Read again just before: a logon event that set the node meanwhile wrote its owner first.
    const online::OwnerFile again = owners.read(node);
    if (again.kind != online::OwnerFile::Kind::Owner || again.owner != file.owner) continue;
    if (verdict == online::OwnerVerdict::NotOwned) {
      files::deleteIfPresent(online::ownerPath(raDirectory, node));
      continue;
    }
    writeEmptyNodeRecord(statusPath, node);
    removeNodeFiles(raDirectory, node);
    sweep.freed.push_back({node, record.userName, verdict, file.owner});
  }
  return sweep;
}

}  // namespace kivot::nodetool
