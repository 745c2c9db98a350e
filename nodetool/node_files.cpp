#include "nodetool/node_files.h"

#include "door/listing_entry.h"
#include "files/text_file.h"
#include "nodetool/node_text.h"

namespace kivot::nodetool {

namespace {

std::string nodeStatusPath(std::string_view raDirectory) {
  return std::string(raDirectory) + std::string(kNodeStatusFile);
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

void setNode(std::string_view raDirectory, const SetNode& request) {
  if (request.doing)
    files::writeLineFile(door::activityPath(raDirectory, request.node), fieldText(*request.doing, door::kStatusColumns));
  writeNodeRecord(nodeStatusPath(raDirectory), request.node, recordFor(request));
}

void freeNode(std::string_view raDirectory, int node) {
  writeEmptyNodeRecord(nodeStatusPath(raDirectory), node);
  files::deleteIfPresent(door::activityPath(raDirectory, node));
}

}  // namespace kivot::nodetool
