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

std::optional<online::NodeOwner> ownerFor(const SetNode& request, std::int64_t now) {
  if (!request.ownerPid && !request.ttlMinutes) return std::nullopt;
  online::NodeOwner owner;
  owner.name = recordFor(request).userName;
  if (request.ownerPid) {
    owner.pid = *request.ownerPid;
    owner.startTicks = processStartTicks(owner.pid).value_or(0);
  }
  if (request.ttlMinutes) owner.until = now + *request.ttlMinutes * kSecondsPerMinute;
  return owner;
}

void setNode(std::string_view raDirectory, const SetNode& request, const std::optional<online::NodeOwner>& owner) {
  if (request.doing)
    files::writeLineFile(online::activityPath(raDirectory, request.node),
                         fieldText(*request.doing, online::kStatusColumns));
  if (owner)
    files::writeLineFile(online::ownerPath(raDirectory, request.node), online::encodeOwnerLine(*owner));
  else if (files::fileExists(online::ownerPath(raDirectory, request.node)))
    files::deleteIfPresent(online::ownerPath(raDirectory, request.node));
  writeNodeRecord(nodeStatusPath(raDirectory), request.node, recordFor(request));
}

void freeNode(std::string_view raDirectory, int node) {
  writeEmptyNodeRecord(nodeStatusPath(raDirectory), node);
  removeNodeFiles(raDirectory, node);
}

std::vector<SweptNode> sweepNodes(std::string_view raDirectory, const online::OwnerChecks& checks) {
  std::vector<SweptNode> swept;
  const std::string statusPath = nodeStatusPath(raDirectory);
  for (int node = 1; node <= kMaxNode; ++node) {
    auto owner = online::readNodeOwner(raDirectory, node);
    if (!owner) continue;
    const NodeStatus record = readOneNodeRecord(statusPath, node);
    const online::OwnerVerdict verdict = online::judgeOwner(*owner, record, checks);
    if (verdict == online::OwnerVerdict::Live) continue;
    // Read again just before: a logon event that set the node meanwhile wrote its owner first.
    if (online::readNodeOwner(raDirectory, node) != owner) continue;
    if (verdict == online::OwnerVerdict::NotOwned) {
      files::deleteIfPresent(online::ownerPath(raDirectory, node));
      continue;
    }
    writeEmptyNodeRecord(statusPath, node);
    removeNodeFiles(raDirectory, node);
    swept.push_back({node, record.userName, verdict, *owner});
  }
  return swept;
}

}  // namespace kivot::nodetool
