#include "web/owner_lapses.h"

#include <algorithm>

namespace kivot::web {

OwnerLapses ownerLapses(const std::vector<online::NodeLine>& lines, const online::OwnerChecks& checks) {
  OwnerLapses lapses;
  for (const online::NodeLine& line : lines) {
    if (!line.owner) continue;
    const online::NodeOwner& owner = *line.owner;
    if (owner.until != 0) lapses.firstRunsOut = std::min(lapses.firstRunsOut.value_or(owner.until), owner.until);
    lapses.processes = lapses.processes || (owner.pid != 0 && online::ownersMachine(owner, checks));
  }
  return lapses;
}

}  // namespace kivot::web
