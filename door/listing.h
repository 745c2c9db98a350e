#pragma once
// The who's-online listing, the door's main screen: the header and five nodes to a page, the
// prompt below them, a refresh every five seconds that redraws every field in place at full width,
// and the keys: Enter leaves, < and > page, S sends an online message. At every other key and
// every refresh the door looks for online messages sent to its own node.
//
// With a file watch the refresh comes sooner: at once when a message file of the door's own node
// has been written and closed, and when a file the page shows has changed, at most one refresh in
// kGatherMs for such changes. Only a file whose change would change the page counts: USERON.BBS,
// an occupied node's activity file, a free node's label file. So a logon that writes the
// activity file before the record wakes the listing once, at the record, with both in place.
// Where the watch cannot hear other machines (a network file system), a look at the same files'
// stats every second (`look`) tells of their changes within about a second.
// A message already waiting when the caller comes in is shown with the first page. Keys the
// listing does not use that are already waiting together cost one refresh, not one each. While
// the driver keeps its own text on the caller's screen (a warning, the end of a chat or of the
// SysOp's shell) nothing is redrawn over it; the driver then brings the page back itself.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "online/listing_entry.h"
#include "platform/watch/file_watch.h"

namespace kivot::door {

class MessageInbox;

// Last page for a node count: 0 for none, 1 for 1 to 5, 51 for 255.
int lastPageFor(int nodeCount);

// Tells the SysOp, in the log and where the console's lasting notes go (standard error), that
// the listing has no file watch and why (`why`: KIVOT_WATCH=off, the limit on instances, ...),
// and what it does instead: looks at the files every lookMs (0: none), else the refresh.
void noteUnwatched(DoorState& state, std::string_view why, int lookMs);

class Listing {
 public:
  // inbox: where the door's own online messages are picked up; none when the door has no node
  // number of its own. watch: tells of changes to the files shown; none: the five-second looks.
  // look: asked every lookMs for changes to the same files (platform/watch/stat_look.h).
  Listing(DoorState& state, MessageInbox* inbox, FileWatch* watch = nullptr, FileWatch* look = nullptr, int lookMs = 0);

  // Runs until the caller presses Enter, which takes the exit path; ends only by ProgramEnd.
  [[noreturn]] void run();

  static constexpr int kNodesPerPage = 5;
  static constexpr int kPromptRow = 20;
  static constexpr int kRefreshSeconds = 5;
  static constexpr int kGatherMs = 100;
  // What the watch tells of, a bit each: the door's own message files; USERON.BBS; the
  // activity file and the label file of each entry of the page (1 to kNodesPerPage).
  static constexpr unsigned kInboxChanged = 1, kRecordsChanged = 2;
  static constexpr int kActivityBits = 2, kLabelBits = kActivityBits + kNodesPerPage;
  static constexpr unsigned activityChanged(int entry) { return 1u << (kActivityBits + entry - 1); }
  static constexpr unsigned labelChanged(int entry) { return 1u << (kLabelBits + entry - 1); }
  // Any file of the page.
  static constexpr unsigned kEveryEntry = (1u << kNodesPerPage) - 1;
  static constexpr unsigned kPageChanged =
      kRecordsChanged | (kEveryEntry << kActivityBits) | (kEveryEntry << kLabelBits);

 private:
  enum class Next { ShowPage, Refresh };

  void showPage();
  void refresh();
  // The entries of the page from firstNode on, as the files say them now.
  std::array<online::EntryValues, kNodesPerPage> readPage(int firstNode);
  void drawEntry(int entry, const online::EntryValues& values);
  void drawPrompt();
  std::string waitForKey();
  // Past the keys waiting behind `key` as long as none of them is one the listing uses.
  std::string lastOfUnusedKeys(std::string key);
  bool usesKey(const std::string& key) const;
  Next dispatch(const std::string& key);
  Next lookForMessages();
  // The files of the page on screen and the door's own message files, for the watch.
  void watchShownFiles(int firstNode);
  // Takes the watch's news, and the look's when one is due (or `lookNow`); those of `done` are
  // acted on now.
  void takeChanges(unsigned done, bool lookNow = false);
  // Milliseconds until the next look at the files' stats (-1: none).
  int msUntilLook() const;
  // Milliseconds until a change told by the watch is acted on (0: now).
  int msUntilChangesDue();
  // Microseconds since `micros` (since midnight), across one midnight.
  std::int64_t microsSince(std::int64_t micros) const;

  DoorState& state_;
  MessageInbox* inbox_;
  FileWatch* watch_;
  FileWatch* look_;
  int lookMs_;
  std::int64_t lastLookMicros_ = 0;
  std::vector<WatchedFile> watched_;
  std::optional<files::DirectoryNames> raNames_;  // the RemoteAccess directory at the last refresh
  unsigned changes_ = 0;                          // told by the watch, not yet acted on
  // The files of the page whose change changes what it shows (kRecordsChanged and one file of
  // each entry), as the last refresh drew it; changes of the others are let go.
  unsigned shownChanges_ = kPageChanged;
  // When a page change the watch told of was last acted on (-1 s: none yet).
  std::int64_t lastChangeRedrawMicros_ = -1000000;
  // The wait ended for a page change alone: the watch tells of a message as it comes, so the
  // inbox is looked at again only when a look is due all the same.
  bool wokeForPageOnly_ = false;
  std::int64_t lastInboxLookMicros_ = -1000000000;
  bool unwatchedTold_ = false;  // noteUnwatched said why the watch could not watch
  int currentPage_ = 1;
  int lastPage_ = 0;
  int entriesOnPage_ = 0;
  double waitStart_ = 0;  // seconds since midnight, rounded, when the page's records were read
};

}  // namespace kivot::door
