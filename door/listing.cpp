#include "door/listing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "door/checkpoints.h"
#include "door/message_inbox.h"
#include "door/read_messages.h"
#include "door/send_message.h"
#include "files/dos_path.h"
#include "files/record_file.h"
#include "online/node_owner.h"
#include "online/text_rules.h"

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
  std::string online::EntryValues::*value;
};

constexpr std::array<FieldLayout, 5> kFields = {{
    {0, 1, ConfigColour::Line, "", 3, &online::EntryValues::nodeText},
    {0, 7, ConfigColour::Name, "", online::kNameColumns, &online::EntryValues::name},
    {0, 44, ConfigColour::Baud, "", online::kBaudColumns, &online::EntryValues::baudText},
    {0, 51, ConfigColour::Location, "", online::kLocationColumns, &online::EntryValues::location},
    {1, 7, ConfigColour::Status, "> ", online::kStatusColumns, &online::EntryValues::statusText},
}};

int checkpointOf(online::EntryStep step) {
  switch (step) {
    case online::EntryStep::Activity:
      return checkpoint::kActivity;
    case online::EntryStep::StatusText:
      return checkpoint::kStatusCode;
    case online::EntryStep::OccupiedValues:
      return checkpoint::kOccupiedValues;
    case online::EntryStep::Label:
      return checkpoint::kLabel;
    case online::EntryStep::WaitingForCall:
      return checkpoint::kWaitingForCall;
    case online::EntryStep::FreeValues:
      return checkpoint::kFreeValues;
  }
  return checkpoint::kListing;
}

}  // namespace

void noteUnwatched(DoorState& state, std::string_view why, int lookMs) {
  state.log.unwatched(why);
  const std::string instead = lookMs > 0 ? "looks at the files every " + std::to_string(lookMs) + " ms"
                                         : "looks for changes every five seconds";
  state.platform.console.lastingNote("kivot: no file watch (" + std::string(why) + "): the listing " + instead);
}

int lastPageFor(int nodeCount) { return (nodeCount + Listing::kNodesPerPage - 1) / Listing::kNodesPerPage; }

Listing::Listing(DoorState& state, MessageInbox* inbox, FileWatch* watch, FileWatch* look, int lookMs)
    : state_(state),
      inbox_(inbox),
      watch_(watch),
      look_(lookMs > 0 ? look : nullptr),
      lookMs_(lookMs),
      lastPage_(lastPageFor(state.nodeCount)) {}

void Listing::run() {
  showPage();
  refresh();
  // A message already waiting when the caller comes in is shown with the first page.
  Next next = lookForMessages() == Next::ShowPage ? Next::ShowPage : dispatch(waitForKey());
  for (;;) {
    if (next == Next::ShowPage) showPage();
    refresh();
    next = dispatch(waitForKey());
  }
}

void Listing::showPage() {
  state_.checkpoint = checkpoint::kListing;
  state_.driver.clearScreen();
  for (const std::string& line : state_.headerLines) state_.driver.sendLine(line);
  entriesOnPage_ = std::min(kNodesPerPage, state_.nodeCount - kNodesPerPage * (currentPage_ - 1));
}

void Listing::refresh() {
  state_.checkpoint = checkpoint::kListing;
  int firstNode = kNodesPerPage * (currentPage_ - 1) + 1;
  // Whatever changed before the records are read is shown by this refresh.
  watchShownFiles(firstNode);
  takeChanges(kPageChanged, true);
  std::array<online::EntryValues, kNodesPerPage> entries;
  try {
    entries = readPage(firstNode);
    state_.directories.there(state_.raDirectory);
  } catch (const files::DosError& e) {
    if (!state_.directories.goneFor(state_.raDirectory, e)) throw;
    // Nobody is on line in a RemoteAccess directory that is gone.
    waitStart_ = std::round(state_.platform.clock.secondsSinceMidnight());
    shownChanges_ = kPageChanged;
    for (int r = 0; r < entriesOnPage_; ++r)
      entries[static_cast<std::size_t>(r)] = online::freeEntry(firstNode + r, {});
  }
  state_.checkpoint = checkpoint::kFreeValues;
  for (int r = 1; r <= entriesOnPage_; ++r) drawEntry(r, entries[static_cast<std::size_t>(r - 1)]);
  drawPrompt();
}

std::array<online::EntryValues, Listing::kNodesPerPage> Listing::readPage(int firstNode) {
  // The directory is listed once a refresh: USERON.BBS and each node's owner, activity and label
  // file are then found among those names and opened from the directory held open, and one that
  // is not there costs no look of its own.
  files::DirectoryNames listed(state_.raDirectory);
  files::RecordFile useron(listed.fileAtOrNew(online::kNodeStatusFile), NodeStatus::kSize);
  auto records = readNodeRecords(useron, firstNode, entriesOnPage_);
  useron.close();
  waitStart_ = std::round(state_.platform.clock.secondsSinceMidnight());
  raNames_.emplace(std::move(listed));
  const files::DirectoryNames& names = *raNames_;
  const online::OwnerFiles owners(state_.raDirectory, &names);
  std::array<online::EntryValues, kNodesPerPage> entries;
  shownChanges_ = kRecordsChanged;
  for (int r = 1; r <= entriesOnPage_; ++r) {
    state_.checkpoint = checkpoint::kListing;
    const int node = firstNode + r - 1;
    const NodeStatus record = online::liveRecord(owners, node, records[static_cast<std::size_t>(r - 1)]);
    // An occupied node shows its activity file, a free one its label file (nodeEntry).
    shownChanges_ |= record.occupied() ? activityChanged(r) : labelChanged(r);
    entries[static_cast<std::size_t>(r - 1)] = online::nodeEntry(
        node, record, state_.raDirectory, state_.config,
        [this](online::EntryStep step) { state_.checkpoint = checkpointOf(step); }, &names);
  }
  return entries;
}

void Listing::drawEntry(int entry, const online::EntryValues& values) {
  int row = state_.topLine + 2 * (entry - 1);
  for (const FieldLayout& field : kFields) {
    state_.driver.moveCursor(row + field.rowOffset, field.column);
    state_.setColour(field.colour);
    state_.driver.sendText(std::string(field.prefix) +
                           online::fitTo(online::blankControls(values.*field.value), field.width));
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
    // What the driver put on the caller's screen stays until he has read it: neither the refresh
    // nor a change draws over it meanwhile (the changes wait in the watch).
    if (state_.driver.keepsNotice()) {
      p.waiter.waitForInput(state_.driver.msUntilDriverActs());
      continue;
    }
    double now = p.clock.secondsSinceMidnight();
    if (now < waitStart_ - kSecondsPerDay / 2) now += kSecondsPerDay;  // the clock passed midnight
    double left = waitStart_ + kRefreshSeconds - now;
    if (left <= 0) return {};
    // A message is looked for at once. A burst of page changes (a BBS writing record by record) is
    // gathered: one redraw at once, what comes within kGatherMs after it at the end of that time;
    // a message that arrives meanwhile still wakes the wait.
    takeChanges(0);
    int ms = std::min(static_cast<int>(std::ceil(left * 1000)), state_.driver.msUntilDriverActs());
    if (look_) ms = std::min(ms, msUntilLook());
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
  if (!watch_ && !look_) return;
  // Not a close: the listing's own reading opens USERON.BBS for writing too (a missing file is
  // created), and every writer that changed a file wrote to it.
  constexpr unsigned kShown = change::kCreated | change::kWritten | change::kMovedIn | change::kRemoved;
  watched_.clear();
  watched_.push_back({state_.nodeStatusPath(), kShown, kRecordsChanged});
  for (int r = 1; r <= entriesOnPage_; ++r) {
    const int node = firstNode + r - 1;
    watched_.push_back({state_.activityPath(node), kShown, activityChanged(r)});
    watched_.push_back({online::labelPath(state_.raDirectory, node), kShown, labelChanged(r)});
  }
  const std::size_t pageFiles = watched_.size();
  if (watch_) {
    if (inbox_) {
      std::vector<WatchedFile> inbox = inbox_->watchList(kInboxChanged);
      watched_.insert(watched_.end(), inbox.begin(), inbox.end());
    }
    if (!watch_->watchFiles(watched_) && !std::exchange(unwatchedTold_, true))
      noteUnwatched(state_, watch_->whyUnwatched(), look_ ? lookMs_ : 0);
  }
  if (look_) {
    std::vector<WatchedFile> looked(watched_.begin(), watched_.begin() + static_cast<std::ptrdiff_t>(pageFiles));
    if (inbox_) {
      std::vector<WatchedFile> inbox = inbox_->lookList(kInboxChanged);
      looked.insert(looked.end(), inbox.begin(), inbox.end());
    }
    look_->watchFiles(looked);
  }
}

void Listing::takeChanges(unsigned done, bool lookNow) {
  unsigned told = watch_ ? watch_->takeChanges() : 0;
  if (look_ && (lookNow || msUntilLook() == 0)) {
    told |= look_->takeChanges();
    lastLookMicros_ = state_.platform.clock.microsSinceMidnight();
  }
  changes_ = (changes_ | told) & ~done & (kInboxChanged | shownChanges_);
}

int Listing::msUntilLook() const {
  if (!look_) return -1;
  std::int64_t left = lookMs_ * 1000LL - microsSince(lastLookMicros_);
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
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
  if (const auto& gone = inbox_->directoryGone()) {
    if (!state_.directories.goneFor(state_.semaphorePath, *gone)) throw *gone;
  } else {
    state_.directories.there(state_.semaphorePath);
  }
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
