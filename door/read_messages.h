#pragma once
// Showing the online messages picked up from the own NODE<me>.RA: every line of them, in file
// order, with the header lines turned into "Message from ..." and a stop, waiting for Enter, at
// each end line. Text lines come from other writers: their control characters are blanked, so no
// line can drive the caller's terminal. The file is read piece by piece as it is shown. Meanwhile
// the own activity file says that the caller is reading.

#include <string_view>

#include "door/door_state.h"
#include "door/message_inbox.h"
#include "files/dos_path.h"

namespace kivot::door {

// Returns once the caller has passed the last stop; the listing then shows the page from the top.
// raNames: the RemoteAccess directory as the listing last listed it, to find the activity file by.
void showOnlineMessages(DoorState& state, const InboxDelivery& messages,
                        const files::DirectoryNames* raNames = nullptr);

inline constexpr std::string_view kPressEnter = "Press (Enter) To Continue: ";

// The stop after kPressEnter: keys other than Enter are ignored.
void waitForEnter(Driver& driver);

}  // namespace kivot::door
