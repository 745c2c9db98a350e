#pragma once
// Sending an online message from the listing (S): the destination node, a check that someone is
// on it, up to 20 lines of up to 70 characters, a confirmation, and the message added whole to that
// node's NODE<n>.RA (files/whole_append.h). Meanwhile the own activity file says to whom the caller
// writes. A message the file system would not take within a few seconds is a send that failed: the
// caller is told in one line and goes back to the listing, and the log says why.

#include <string>
#include <vector>

#include "door/door_state.h"

namespace kivot::door {

inline constexpr int kMessageLines = 20;
inline constexpr std::size_t kMessageLineWidth = 70;

// Returns to the listing, which then shows the page from the top.
void sendOnlineMessage(DoorState& state);

// The destination entry as a node, 0 to abort, or -1 for a value to ask again about (out of
// range or not whole): read as a decimal number, blanks in front skipped, no number counting as 0.
int destinationFrom(const std::string& entry);

// The message editor: lines typed until an empty line or the 20th; on line 20 the always-empty
// line 21 is taken too. Only printable characters are taken (32 to 126, 128 to 255), so that a
// typed line can carry no code of the file's layout and no escape sequence to the recipient.
std::vector<std::string> editMessage(DoorState& state);

}  // namespace kivot::door
