#include "web/owner_lapses.h"

#include <algorithm>

namespace kivot::web {

OwnerLapses ownerLapses(std::string_view raDirectory, const std::vector<online::NodeLine>& lines,
                        const online::OwnerChecks& checks) {
  OwnerLapses lapses;
  for (const online::NodeLine& line : lines) {
    if (!line.record.occupied()) continue;
    const auto owner = online::readNodeOwner(raDirectory, line.node);
    if (!owner || online::judgeOwner(*owner, line.record, checks) != online::OwnerVerdict::Live) continue;
    if (owner->until != 0) lapses.firstRunsOut = std::min(lapses.firstRunsOut.value_or(owner->until), owner->until);
    lapses.processes = lapses.processes || owner->pid != 0;
  }
  return lapses;
}

}  // namespace kivot::web
