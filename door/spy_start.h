#pragma once
// What the door tells kivotspy about the call (node, caller, line, charset) and where it listens,
// from what start-up settled. Nothing when the node is not known: there is no socket to name.

#include <optional>

#include "door/door.h"
#include "platform/spy_listener.h"

namespace kivot::door {

struct SpyStart {
  SpyListenSettings settings;
  SpyInfo info;
};

std::optional<SpyStart> spyStartOf(const DoorStart& start);

}  // namespace kivot::door
