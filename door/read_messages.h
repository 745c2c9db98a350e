#pragma once
// Showing the online messages picked up from the own NODE<me>.RA: every line of them, in file
// order, with the header lines turned into "Message from ..." and a stop, waiting for Enter, at
// each end line. Meanwhile the own activity file says that the caller is reading.

#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"

namespace kivot::door {

// Returns to the listing, which then shows the page from the top.
void showOnlineMessages(DoorState& state, const std::vector<std::string>& lines);

inline constexpr std::string_view kPressEnter = "Press (Enter) To Continue: ";

// The stop after kPressEnter: keys other than Enter are ignored.
void waitForEnter(Driver& driver);

}  // namespace kivot::door
