#pragma once
// When the judgement of a node table's owners (online/node_owner.h) can next change without any
// file changing: at the moment the first of them runs out (--ttl), and at any moment while one
// names a process (--pid), whose end no file tells of. kivotweb looks at the table then, so that
// with a file watch it does not read 255 nodes every five seconds in vain.

#include <cstdint>
#include <optional>
#include <vector>

#include "online/node_owner.h"
#include "online/node_table.h"

namespace kivot::web {

struct OwnerLapses {
  std::optional<std::int64_t> firstRunsOut;  // seconds since 1970
  bool processes = false;                    // an owner names a process that runs
};

// Of the owners that keep the table's nodes on (NodeLine::owner, live when the table was read); a
// process of another machine is never asked about here, so it is no reason to look.
OwnerLapses ownerLapses(const std::vector<online::NodeLine>& lines,
                        const online::OwnerChecks& checks = online::OwnerChecks::host());

}  // namespace kivot::web
