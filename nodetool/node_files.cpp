#include "nodetool/node_files.h"

#include "door/listing_entry.h"
#include "files/dos_path.h"
#include "files/text_file.h"
#include "nodetool/node_text.h"
#include "platform/process_probe.h"

namespace kivot::nodetool {

namespace {

constexpr std::int64_t kSecondsPerMinute = 60;

std::string nodeStatusPath(std::string_view raDirectory) {
  return std::string(raDirectory) + std::string(kNodeStatusFile);
}

void removeNodeFiles(std::string_view raDirectory, int node) {
  files::deleteIfPresent(door::activityPath(raDirectory, node));
  files::deleteIfPresent(door::ownerPath(raDirectory, node));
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

std::optional<door::NodeOwner> ownerFor(const SetNode& request, std::int64_t now) {
  if (!request.ownerPid && !request.ttlMinutes) return std::nullopt;
  door::NodeOwner owner;
  owner.name = recordFor(request).userName;
  if (request.ownerPid) {
    owner.pid = *request.ownerPid;
    owner.startTicks = processStartTicks(owner.pid).value_or(0);
  }
  if (request.ttlMinutes) owner.until = now + *request.ttlMinutes * kSecondsPerMinute;
  return owner;
}

void setNode(std::string_view raDirectory, const SetNode& request, const std::optional<door::NodeOwner>& owner) {
  if (request.doing) {
    const std::string activity = door::activityPath(raDirectory, request.node);
    const std::string doing = fieldText(*request.doing, door::kStatusColumns);
    if (door::readActivity(activity) != doing) files::writeLineFile(activity, doing);
  }
  if (owner)
    files::writeLineFile(door::ownerPath(raDirectory, request.node), door::encodeOwnerLine(*owner));
  else if (files::fileExists(door::ownerPath(raDirectory, request.node)))
    files::deleteIfPresent(door::ownerPath(raDirectory, request.node));
  writeNodeRecordIfChanged(nodeStatusPath(raDirectory), request.node, recordFor(request));
}

void freeNode(std::string_view raDirectory, int node) {
  writeEmptyNodeRecord(nodeStatusPath(raDirectory), node);
  removeNodeFiles(raDirectory, node);
}

std::vector<SweptNode> sweepNodes(std::string_view raDirectory, const door::OwnerChecks& checks) {
  std::vector<SweptNode> swept;
  const std::string statusPath = nodeStatusPath(raDirectory);
  for (int node = 1; node <= kMaxNode; ++node) {
    auto owner = door::readNodeOwner(raDirectory, node);
    if (!owner) continue;
    const NodeStatus record = readOneNodeRecord(statusPath, node);
    const door::OwnerVerdict verdict = door::judgeOwner(*owner, record, checks);
    if (verdict == door::OwnerVerdict::Live) continue;
    // Read again just before: a logon event that set the node meanwhile wrote its owner first.
    if (door::readNodeOwner(raDirectory, node) != owner) continue;
    if (verdict == door::OwnerVerdict::NotOwned) {
      files::deleteIfPresent(door::ownerPath(raDirectory, node));
      continue;
    }
    writeEmptyNodeRecord(statusPath, node);
    removeNodeFiles(raDirectory, node);
    swept.push_back({node, record.userName, verdict, *owner});
  }
  return swept;
}

}  // namespace kivot::nodetool
