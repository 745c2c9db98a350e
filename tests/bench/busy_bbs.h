#pragma once
// The RemoteAccess directory of a busy board, for the benchmarks that read the node table:
// KIVOT.CFG for `nodes` nodes, USERON.BBS with a caller on every odd node, an activity file for
// every third caller (some in lower case), label files for a few free nodes, owner files for
// some callers, and a few hundred other files.

#include <cstdint>
#include <string>

#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"

namespace kivot::bench {

inline void makeBusyBbs(const std::string& dir, int nodes) {
  kivot::ConfigRecord config = kivot::ConfigRecord::defaults();
  config.setNodeCount(static_cast<std::uint8_t>(nodes));
  config.setSemaphorePath(dir + "/");
  kivot::storeConfig(dir + "/KIVOT.CFG", config);
  kivot::files::RecordFile useron(dir + "/USERON.BBS", kivot::NodeStatus::kSize);
  for (int n = 1; n <= nodes; n += 2) {
    kivot::NodeStatus s;
    s.userName = "Caller " + std::to_string(n);
    s.nodeNumber = n;
    s.baud = 33600;
    s.location = "Somewhere, Earth";
    s.statusCode = static_cast<std::uint8_t>(1 + n % 8);
    useron.write(n, s.encode());
  }
  useron.close();
  for (int n = 1; n <= nodes; n += 6)
    kivot::files::writeLineFile(dir + (n % 4 == 1 ? "/USERDOES." : "/userdoes.") + std::to_string(n), "In a door game");
  for (int n = 10; n <= nodes; n += 40)
    kivot::files::writeLineFile(dir + "/OTHER." + std::to_string(n), "Fax,Receiving");
  for (int n = 1; n <= nodes; n += 10)  // owners that kivotnode set --pid or --ttl would write
    kivot::files::writeLineFile(dir + "/OWNER." + std::to_string(n), "0 0 0 Caller " + std::to_string(n));
  for (int i = 0; i < 300; ++i) kivot::files::writeLineFile(dir + "/MSG" + std::to_string(i) + ".TXT", "x");
}

}  // namespace kivot::bench
