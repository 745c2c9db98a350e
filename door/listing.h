#pragma once
// The who's-online listing, the door's main screen: the header and five nodes to a page, the
// prompt below them, a refresh every five seconds that redraws every field in place at full width,
// and the keys: Enter leaves, < and > page, S sends an online message. At every other key and
// every refresh the door looks for online messages sent to its own node.

#include <array>
#include <string>

#include "door/door_state.h"
#include "door/listing_entry.h"

namespace kivot::door {

class MessageInbox;

// Last page for a node count: 0 for none, 1 for 1 to 5, 51 for 255.
int lastPageFor(int nodeCount);

class Listing {
 public:
  // inbox: where the door's own online messages are picked up; none when the door has no node
  // number of its own.
  Listing(DoorState& state, MessageInbox* inbox);

  // Runs until the caller presses Enter, which takes the exit path; ends only by ProgramEnd.
  [[noreturn]] void run();

  static constexpr int kPromptRow = 20;
  static constexpr int kRefreshSeconds = 5;

 private:
  enum class Next { ShowPage, Refresh };

  void showPage();
  void refresh();
  void drawEntry(int entry, const EntryValues& values);
  void drawPrompt();
  std::string waitForKey();
  Next dispatch(const std::string& key);
  Next lookForMessages();

  DoorState& state_;
  MessageInbox* inbox_;
  int currentPage_ = 1;
  int lastPage_ = 0;
  int entriesOnPage_ = 0;
  double waitStart_ = 0;  // seconds since midnight, rounded, when the page's records were read
};

}  // namespace kivot::door
