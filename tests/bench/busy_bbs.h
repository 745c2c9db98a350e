#pragma once
// The RemoteAccess directory of a busy board, for the benchmarks that read the node table:
// KIVOT.CFG for `nodes` nodes, USERON.BBS with callers, their activity files (some in lower
// case), owner files, label files for a few free nodes, and a few hundred other files. Half
// busy: a caller on every odd node, an activity file for every third caller, an owner file for
// some. Full: a caller on every node, each with an activity file and an owner file, as on a
// board where a BBS's logon event sets every node with `kivotnode set --ttl`.

#include <cstdint>
#include <ctime>
#include <string>

#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"

namespace kivot::bench {

enum class Callers { Half, Full };

inline void makeBusyBbs(const std::string& dir, int nodes, Callers callers = Callers::Half) {
  const bool full = callers == Callers::Full;
  kivot::ConfigRecord config = kivot::ConfigRecord::defaults();
  config.setNodeCount(static_cast<std::uint8_t>(nodes));
  config.setSemaphorePath(dir + "/");
  kivot::storeConfig(dir + "/KIVOT.CFG", config);
  kivot::files::RecordFile useron(dir + "/USERON.BBS", kivot::NodeStatus::kSize);
  for (int n = 1; n <= nodes; n += full ? 1 : 2) {
    kivot::NodeStatus s;
    s.userName = "Caller " + std::to_string(n);
    s.nodeNumber = n;
    s.baud = 33600;
    s.location = "Somewhere, Earth";
    s.statusCode = static_cast<std::uint8_t>(1 + n % 8);
    useron.write(n, s.encode());
  }
  useron.close();
  for (int n = 1; n <= nodes; n += full ? 1 : 6)
    kivot::files::writeLineFile(dir + (n % 4 == 1 ? "/USERDOES." : "/userdoes.") + std::to_string(n), "In a door game");
  for (int n = 10; n <= nodes && !full; n += 40)
    kivot::files::writeLineFile(dir + "/OTHER." + std::to_string(n), "Fax,Receiving");
  // Owners that kivotnode set --pid or --ttl would write; a full board's run out in a day.
  const std::string until = full ? std::to_string(std::time(nullptr) + 86400) : "0";
  for (int n = 1; n <= nodes; n += full ? 1 : 10)
    kivot::files::writeLineFile(dir + "/OWNER." + std::to_string(n), "0 0 " + until + " Caller " + std::to_string(n));
  for (int i = 0; i < 300; ++i) kivot::files::writeLineFile(dir + "/MSG" + std::to_string(i) + ".TXT", "x");
}

}  // namespace kivot::bench
