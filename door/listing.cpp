#include "door/listing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "door/checkpoints.h"
#include "door/message_inbox.h"
#include "door/node_owner.h"
#include "door/read_messages.h"
#include "door/send_message.h"
#include "door/text_rules.h"
#include "files/dos_path.h"

namespace kivot::door {

namespace {

constexpr double kSecondsPerDay = 86400;

// Where each field of an entry goes: its row (0 the entry's main row, 1 its status line), column,
// colour and width; every field is padded to its width so that a redraw in place leaves nothing
// of a longer earlier value, and cut to it so that no value runs into the next field.
struct FieldLayout {
  int rowOffset;
  int column;
  ConfigColour colour;
  std::string_view prefix;
  std::size_t width;
  std::string EntryValues::*value;
};

constexpr std::array<FieldLayout, 5> kFields = {{
    {0, 1, ConfigColour::Line, "", 3, &EntryValues::nodeText},
    {0, 7, ConfigColour::Name, "", kNameColumns, &EntryValues::name},
    {0, 44, ConfigColour::Baud, "", kBaudColumns, &EntryValues::baudText},
    {0, 51, ConfigColour::Location, "", kLocationColumns, &EntryValues::location},
    {1, 7, ConfigColour::Status, "> ", kStatusColumns, &EntryValues::statusText},
}};

}  // namespace

void noteUnwatched(DoorState& state, std::string_view why) {
  state.log.unwatched(why);
  state.platform.console.lastingNote("kivot: no file watch (" + std::string(why) +
                                     "): the listing looks for changes every five seconds");
}

int lastPageFor(int nodeCount) { return (nodeCount + Listing::kEntriesPerPage - 1) / Listing::kEntriesPerPage; }

Listing::Listing(DoorState& state, MessageInbox* inbox, FileWatch* watch)
    : state_(state), inbox_(inbox), watch_(watch), lastPage_(lastPageFor(state.nodeCount)) {}

void Listing::run() {
  Next next = Next::ShowPage;
  for (;;) {
    // What the driver wrote under the page has moved it: drawn in place it would stay garbled.
    if (next == Next::ShowPage || state_.driver.screenDisturbances() != drawnAfter_) showPage();
    refresh();
    next = dispatch(waitForKey());
  }
}

void Listing::showPage() {
  state_.checkpoint = checkpoint::kListing;
  // Noted first: a warning given while the page is drawn garbles it too.
  drawnAfter_ = state_.driver.screenDisturbances();
  state_.driver.clearScreen();
  for (const std::string& line : state_.headerLines) state_.driver.sendLine(line);
  entriesOnPage_ = std::min(kEntriesPerPage, state_.nodeCount - kEntriesPerPage * (currentPage_ - 1));
}

void Listing::refresh() {
  state_.checkpoint = checkpoint::kListing;
  int firstNode = kEntriesPerPage * (currentPage_ - 1) + 1;
  // Whatever changed before the records are read is shown by this refresh.
  watchShownFiles(firstNode);
  takeChanges(kPageChanged);
  auto records = readNodeRecords(state_.nodeStatusPath(), firstNode, entriesOnPage_);
  waitStart_ = std::round(state_.platform.clock.secondsSinceMidnight());
  // The directory is listed once a refresh: each node's owner, activity and label file is then
  // found among those names, and one that is not there costs no look of its own.
  raNames_.emplace(state_.raDirectory);
  const files::DirectoryNames& names = *raNames_;
  shownChanges_ = kRecordsChanged;
  for (int r = 1; r <= entriesOnPage_; ++r) {
    state_.checkpoint = checkpoint::kListing;
    const int node = firstNode + r - 1;
    const NodeStatus record =
        liveRecord(state_.raDirectory, node, records[static_cast<std::size_t>(r - 1)], OwnerChecks::host(), &names);
    // An occupied node shows its activity file, a free one its label file (nodeEntry).
    shownChanges_ |= record.occupied() ? activityChanged(r) : labelChanged(r);
    EntryValues values = nodeEntry(node, record, state_.raDirectory, state_.config, &state_.checkpoint, &names);
    state_.checkpoint = checkpoint::kFreeValues;
    drawEntry(r, values);
  }
  drawPrompt();
}

void Listing::drawEntry(int entry, const EntryValues& values) {
  int row = state_.topLine + 2 * (entry - 1);
  for (const FieldLayout& field : kFields) {
    state_.driver.moveCursor(row + field.rowOffset, field.column);
    state_.setColour(field.colour);
    state_.driver.sendText(std::string(field.prefix) + fitTo(blankControls(values.*field.value), field.width));
  }
}

void Listing::drawPrompt() {
  Driver& d = state_.driver;
  auto prompt = [&](std::string_view text) {
    state_.setColour(ConfigColour::Prompt);
    d.sendText(text);
  };
  auto hotkey = [&](std::string_view text) {
    state_.setColour(ConfigColour::Hotkey);
    d.sendText(text);
  };
  d.moveCursor(kPromptRow, 1);
  bool back = currentPage_ > 1, forward = currentPage_ < lastPage_;
  if (back) {
    prompt("(");
    hotkey("<");
    prompt(") Reverse");
  }
  if (back && forward) d.sendText(", ");
  if (forward) {
    prompt("(");
    hotkey(">");
    prompt(") Forward");
  }
  d.sendLine("");
  prompt("(");
  hotkey("S");
  prompt(")end Message To Node, (");
  hotkey("Enter");
  prompt(") To Continue: ");
}

// Up to five seconds from the reading of the records, or until a change the watch told of is due,
// blocking between looks (Get key watches the carrier and the SysOp's Alt keys meanwhile) but never
// past the moment Get key's time check next has something to do.
std::string Listing::waitForKey() {
  Platform& p = state_.platform;
  for (;;) {
    wokeForPageOnly_ = false;
    std::string key = state_.driver.getKey();
    if (!key.empty()) return lastOfUnusedKeys(std::move(key));
    double now = p.clock.secondsSinceMidnight();
    if (now < waitStart_ - kSecondsPerDay / 2) now += kSecondsPerDay;  // the clock passed midnight
    double left = waitStart_ + kRefreshSeconds - now;
    if (left <= 0) return {};
    int ms = std::min(static_cast<int>(std::ceil(left * 1000)), state_.driver.msUntilDriverActs());
    // A message is looked for at once. A burst of page changes (a BBS writing record by record) is
    // gathered: one redraw at once, what comes within kGatherMs after it at the end of that time;
    // a message that arrives meanwhile still wakes the wait.
    takeChanges(0);
    if (changes_ != 0) {
      int due = (changes_ & kInboxChanged) ? 0 : msUntilChangesDue();
      if (due == 0) {
        if (changes_ & kPageChanged) lastChangeRedrawMicros_ = p.clock.microsSinceMidnight();
        wokeForPageOnly_ = !(changes_ & kInboxChanged);
        return {};
      }
      ms = std::min(ms, due);
    }
    p.waiter.waitForInputOrChange(ms);
  }
}

// A paste of keys the listing does not use would otherwise redraw the page once a key; what the
// caller sees at the end is the same page.
std::string Listing::lastOfUnusedKeys(std::string key) {
  while (!usesKey(key) && state_.driver.inputWaiting()) {
    std::string next = state_.driver.getKey();
    if (next.empty()) break;
    key = std::move(next);
  }
  return key;
}

bool Listing::usesKey(const std::string& key) const {
  char k = key.size() == 1 ? key[0] : '\0';
  return k == '\r' || (k == '<' && currentPage_ > 1) || (k == '>' && currentPage_ < lastPage_) || k == 'S' || k == 's';
}

void Listing::watchShownFiles(int firstNode) {
  if (!watch_) return;
  // Not a close: the listing's own reading opens USERON.BBS for writing too (a missing file is
  // created), and every writer that changed a file wrote to it.
  constexpr unsigned kShown = change::kCreated | change::kWritten | change::kMovedIn | change::kRemoved;
  watched_.clear();
  watched_.push_back({state_.nodeStatusPath(), kShown, kRecordsChanged});
  for (int r = 1; r <= entriesOnPage_; ++r) {
    const int node = firstNode + r - 1;
    watched_.push_back({state_.activityPath(node), kShown, activityChanged(r)});
    watched_.push_back({labelPath(state_.raDirectory, node), kShown, labelChanged(r)});
  }
  if (inbox_) {
    std::vector<WatchedFile> inbox = inbox_->watchList(kInboxChanged);
    watched_.insert(watched_.end(), inbox.begin(), inbox.end());
  }
  if (!watch_->watchFiles(watched_) && !std::exchange(unwatchedTold_, true))
    noteUnwatched(state_, watch_->whyUnwatched());
}

void Listing::takeChanges(unsigned done) {
  if (!watch_) return;
  changes_ = (changes_ | watch_->takeChanges()) & ~done & (kInboxChanged | shownChanges_);
}

std::int64_t Listing::microsSince(std::int64_t micros) const {
  std::int64_t since = state_.platform.clock.microsSinceMidnight() - micros;
  return since < 0 ? since + kMicrosPerDay : since;
}

int Listing::msUntilChangesDue() {
  std::int64_t left = kGatherMs * 1000LL - microsSince(lastChangeRedrawMicros_);
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

Listing::Next Listing::dispatch(const std::string& key) {
  const char k = key.size() == 1 ? key[0] : '\0';
  if (k == '\r') state_.driver.driverShutdown();
  if (k == '<' && currentPage_ > 1) {
    --currentPage_;
    return Next::ShowPage;
  }
  if (k == '>' && currentPage_ < lastPage_) {
    ++currentPage_;
    return Next::ShowPage;
  }
  if (k == 'S' || k == 's') {
    sendOnlineMessage(state_);
    return Next::ShowPage;
  }
  return lookForMessages();
}

Listing::Next Listing::lookForMessages() {
  if (!inbox_) return Next::Refresh;
  // Every door redraws for a change on the page; none needs to look at its messages for it.
  if (wokeForPageOnly_ && microsSince(lastInboxLookMicros_) < kRefreshSeconds * 1000000LL) return Next::Refresh;
  lastInboxLookMicros_ = state_.platform.clock.microsSinceMidnight();
  state_.checkpoint = checkpoint::kMessageFile;
  // Whatever arrived before this look is taken by it.
  takeChanges(kInboxChanged);
  InboxDelivery messages = inbox_->collect();
  bool shown = messages.hasText();
  // The activity file is found among the names listed at the refresh a moment ago: at a message
  // to every node at once, a search of the directory by each door would keep them all waiting.
  if (shown) showOnlineMessages(state_, messages, raNames_ ? &*raNames_ : nullptr);
  // Only now, with the last stop passed, are the files they came in done with.
  state_.checkpoint = checkpoint::kMessageFile;
  inbox_->delivered(messages);
  if (shown) return Next::ShowPage;
  state_.checkpoint = checkpoint::kRefresh;
  return Next::Refresh;
}

}  // namespace kivot::door
