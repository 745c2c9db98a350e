#pragma once
// What the door keeps for the whole call once the driver runs: the caller's values, the three
// directories, the configuration record, the header lines, the current checkpoint and the log. The
// listing and the online-message screens work on it; nothing of it lives in globals.

#include <optional>
#include <string>
#include <vector>

#include "door/door_log.h"
#include "door/drop_file.h"
#include "door/shared_directories.h"
#include "driver/driver.h"
#include "files/whole_append.h"
#include "formats/config_record.h"
#include "online/bbs_node_messages.h"
#include "online/listing_entry.h"
#include "platform/platform.h"

namespace kivot::door {

struct DoorState {
  DoorState(Platform& p, Driver& d) : platform(p), driver(d) {}

  Platform& platform;
  Driver& driver;

  DropFileValues drop;         // the name capitalised
  std::optional<int> ownNode;  // when the drop file names the caller's node

  std::string raDirectory;      // USERON.BBS, USERDOES.<n>, OTHER.<n>
  std::string configDirectory;  // KIVOT.CFG
  std::string doorDirectory;    // HEADER.ANS

  ConfigRecord config;
  std::string semaphorePath;
  int nodeCount = 0;
  int topLine = 0;
  std::vector<std::string> headerLines;  // at most kMaxHeaderLines

  int checkpoint = 0;
  DoorLog log;                       // KIVOT_LOG; no log unless set
  files::DeliveryPatience delivery;  // for the messages sent
  SharedDirectories directories{log};
  // The BBS's own node messages, for a caller outside the door; none: NODE<n>.RA alone.
  online::BbsNodeMessages* nodeMessages = nullptr;

  static constexpr std::size_t kMaxHeaderLines = 100;

  std::string nodeStatusPath() const { return raDirectory + "USERON.BBS"; }
  std::string activityPath(int node) const { return online::activityPath(raDirectory, node); }
  std::string messagePath(int node) const { return semaphorePath + "NODE" + std::to_string(node) + ".RA"; }

  void setColour(ConfigColour which) {
    auto pair = config.colourPair(which);
    driver.setColour(pair.foreground, pair.background);
  }
};

}  // namespace kivot::door
