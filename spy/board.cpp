#include "spy/board.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "edge/program_edge.h"
#include "files/dos_path.h"
#include "formats/config_record.h"
#include "formats/cp437.h"
#include "online/node_owner.h"
#include "online/online_message.h"
#include "platform/clock/monotonic.h"
#include "platform/fd_io.h"
#include "platform/keyboard/host_keyboard.h"
#include "platform/platform.h"
#include "platform/screen/terminal_guard.h"
#include "platform/spy/run_dir.h"
#include "platform/watch/inotify_watch.h"
#include "spy/attach.h"
#include "spy/board_view.h"
#include "spy/door_links.h"
#include "spy/log_tail.h"
#include "spy/owner_watch.h"

namespace kivot::spy {

namespace {

// What the watch tells of.
constexpr unsigned kTableChanged = 1, kDoorsChanged = 2, kLogChanged = 4;
// A burst of changes (a BBS writing USERON.BBS record by record) is one look at once and one when
// this has passed since; a change is on the board within this much of its being written.
constexpr std::int64_t kGatherMs = 10;
// Where no watch can be had, the look that stands in for it.
constexpr std::int64_t kLookMs = 5000;
constexpr std::int64_t kMinuteMs = 60000;

std::int64_t wallMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string clockText(std::int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  char text[8] = "--:--";
  if (localtime_r(&t, &tm)) std::strftime(text, sizeof text, "%H:%M", &tm);
  return text;
}

// The words of a watch's end without the program's name, for the board's status line.
std::string withoutProgram(std::string words) {
  constexpr std::string_view kProgram = "kivotspy: ";
  if (words.starts_with(kProgram)) words.erase(0, kProgram.size());
  return words;
}

class Board {
 public:
  Board(const BoardRun& run, SignalHub& hub, TerminalGuard& guard)
      : run_(run),
        hub_(hub),
        guard_(guard),
        keyboard_(run.inFd),
        doors_(run.runDirectory, run.runDirectoryOwner),
        renderer_(run.utf8, run.monochrome) {
    if (!run.logPath.empty()) log_.emplace(run.logPath);
  }

  // The exit status; `signal` is set when a signal ended the board.
  int run(int& signal) {
    readTable();
    lookForDoors();
    readLog();
    lastLookMs_ = monotonicMs();
    for (;;) {
      if ((signal = hub_.endRequested())) return edge::kExitDone;
      draw();
      std::vector<pollfd> fds;
      fds.push_back({keyboard_.pollFd(), POLLIN, 0});
      const std::size_t watchAt = fds.size();
      fds.push_back({files_.pollFd(), POLLIN, 0});
      const std::size_t doorsAt = fds.size();
      doors_.addPollFds(fds);
      const std::size_t ownersAt = fds.size();
      owners_.addPollFds(fds);
      hub_.pollUnlessEndRequested(fds.data(), fds.size(), timeoutMs());
      if (guard_.takeContinued()) renderer_.invalidate();

      if (fds[watchAt].revents || files_.msOfRest() == 0) tookChanges(files_.takeChanges());
      for (const DoorNews& news : doors_.serve(fds.data() + doorsAt, ownersAt - doorsAt)) heard(news);
      if (owners_.serve(fds.data() + ownersAt, fds.size() - ownersAt)) tableDueMs_ = monotonicMs();
      if (owners_.firstExpiry() != 0 && wallMs() >= owners_.firstExpiry() * 1000) tableDueMs_ = monotonicMs();
      const std::int64_t now = monotonicMs();
      doors_.relinkDue(now);
      if (tableDueMs_ >= 0 && now >= tableDueMs_) readTable();
      if (lookNeeded() && now - lastLookMs_ >= kLookMs) {
        lastLookMs_ = now;
        readTable();
        lookForDoors();
        readLog();
      }
      while (auto key = keyboard_.readKey()) {
        std::optional<int> status = pressed(*key, signal);
        if (status) return *status;
      }
      if (keyboard_.hungUp()) return edge::kExitFailure;  // the SysOp's terminal went away
    }
  }

 private:
  // What the watch told; a change of the table is looked at now, or once the gathering is over.
  void tookChanges(unsigned tags) {
    if (tags & kTableChanged) {
      const std::int64_t due = lastTableMs_ + kGatherMs;
      if (tableDueMs_ < 0) tableDueMs_ = std::max(monotonicMs(), due);
    }
    if (tags & kDoorsChanged) {
      watchFiles();
      lookForDoors();
    }
    if (tags & kLogChanged) readLog();
  }

  void heard(const DoorNews& news) {
    if (news.kind == DoorNews::Kind::Ended) {
      const std::string words = endedWords(news.how);
      state_.say("node " + std::to_string(news.node) + ": the call has ended" + (words.empty() ? "" : ": " + words));
    }
  }

  bool lookNeeded() const { return !watched_ || !owners_.complete(); }

  void readTable() {
    lastTableMs_ = monotonicMs();
    tableDueMs_ = -1;
    try {
      table_ = online::readNodeTable(run_.raDirectory, run_.configDirectory);
      const std::string configPath = run_.configDirectory + std::string(online::kConfigFile);
      bbsName_ = files::fileExists(configPath) ? loadConfig(configPath).bbsName() : std::string();
      tableProblem_.clear();
    } catch (const std::exception& e) {
      // The directory may come back (a mount, a restore): the board shows what it can meanwhile.
      tableProblem_ = e.what();
    }
    if (owners_.watch(table_)) tableDueMs_ = monotonicMs();
    watchFiles();
  }

  void watchFiles() {
    if (!run_.watchFiles) return;
    constexpr unsigned kShown = change::kCreated | change::kWritten | change::kMovedIn | change::kRemoved;
    std::vector<WatchedFile> files;
    files.push_back({run_.raDirectory + std::string(online::kNodeStatusFile), kShown, kTableChanged});
    files.push_back({run_.configDirectory + std::string(online::kConfigFile), kShown, kTableChanged});
    const int nodes = table_.empty() ? 0 : table_.back().node;
    for (int n = 1; n <= nodes; ++n) {
      files.push_back({online::activityPath(run_.raDirectory, n), kShown, kTableChanged});
      files.push_back({online::labelPath(run_.raDirectory, n), kShown, kTableChanged});
      files.push_back({online::ownerPath(run_.raDirectory, n), kShown, kTableChanged});
    }
    // A door starting makes its socket; one that ends is heard on its link. The first door makes the
    // run directory too: until then the directory is watched for in its own.
    if (access(run_.runDirectory.c_str(), F_OK) == 0) {
      for (int n = 1; n <= online::kMaxNode; ++n)
        files.push_back({nodeSocketPath(run_.runDirectory, n), change::kCreated | change::kMovedIn, kDoorsChanged});
    } else {
      files.push_back({run_.runDirectory, change::kCreated | change::kMovedIn, kDoorsChanged});
    }
    if (log_) files.push_back({log_->path(), kShown, kLogChanged});
    watched_ = files_.watchFiles(files);
  }

  void lookForDoors() { runProblem_ = doors_.look().value_or(""); }

  void readLog() {
    if (log_) logLines_ = log_->lastLines(static_cast<std::size_t>(logPaneLines(lastRows_)) + 8);
  }

  int timeoutMs() const {
    const std::int64_t now = monotonicMs();
    const std::int64_t wall = wallMs();
    std::int64_t ms = kMinuteMs - wall % kMinuteMs;  // the minutes shown
    auto sooner = [&](std::int64_t other) { ms = std::min(ms, std::max<std::int64_t>(other, 0)); };
    if (int decision = keyboard_.msUntilDecision(); decision >= 0) sooner(decision);
    if (tableDueMs_ >= 0) sooner(tableDueMs_ - now);
    if (owners_.firstExpiry() != 0) sooner(owners_.firstExpiry() * 1000 - wall + 1);
    if (lookNeeded()) sooner(lastLookMs_ + kLookMs - now);
    if (int rest = files_.msOfRest(); rest > 0) sooner(rest);
    if (int relink = doors_.msUntilRelink(now); relink >= 0) sooner(relink);
    return static_cast<int>(ms);
  }

  void draw() {
    winsize ws{};
    if (ioctl(run_.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) ws = {24, 80, 0, 0};
    lastRows_ = ws.ws_row;
    CellGrid grid(ws.ws_row, ws.ws_col);
    tooSmall_ = ws.ws_row < kBoardRows || ws.ws_col < kBoardCols;
    const std::int64_t now = wallMs() / 1000;
    if (tooSmall_) {
      drawTooSmall(grid);
    } else {
      state_.setRows(boardRows(table_, doors_.doors(), now));
      BoardFrame frame{bbsName_, clockText(now), log_.has_value(), logLines_, attention()};
      drawBoard(state_, frame, grid);
    }
    frame_.clear();
    renderer_.render(grid, frame_);
    if (!frame_.empty()) writeAll(run_.outFd, frame_);
  }

  std::string attention() const {
    if (!tableProblem_.empty()) return utf8ToCp437(tableProblem_);
    if (!runProblem_.empty()) return "doors not reached: " + utf8ToCp437(runProblem_);
    if (run_.watchFiles && !watched_) return "no file watch: a look every five seconds";
    return {};
  }

  // Acts on a key; the exit status when it ends the board.
  std::optional<int> pressed(const BiosKey& key, int& signal) {
    if (tooSmall_) {
      // Nothing of the board is to be seen: only leaving is taken.
      if (key.ch == 'q' || key.ch == 'Q' || key.ch == 27) return edge::kExitDone;
      return std::nullopt;
    }
    const BoardAction action = state_.key(key, monotonicMs());
    switch (action.kind) {
      case BoardAction::Kind::None:
        return std::nullopt;
      case BoardAction::Kind::Quit:
        return edge::kExitDone;
      case BoardAction::Kind::Ask:
        ask(action);
        return std::nullopt;
      case BoardAction::Kind::Send:
        send(action);
        return std::nullopt;
      case BoardAction::Kind::Watch:
        return watch(action, signal);
    }
    return std::nullopt;
  }

  void ask(const BoardAction& action) {
    const std::string node = "node " + std::to_string(action.node);
    if (!doors_.ask(action.node, action.ask)) {
      state_.say(node + ": its door did not take it");
      return;
    }
    if (action.ask == kAskHangUp)
      state_.say(node + ": the door was asked to hang up");
    else
      state_.say(node + ": a minute " + (action.ask == kAskMoreTime ? "more" : "less") + " asked for");
  }

  void send(const BoardAction& action) {
    try {
      const ConfigRecord config = loadConfig(run_.configDirectory + std::string(online::kConfigFile));
      const online::MessagePlaces places{run_.raDirectory, files::directoryWithSeparator(config.semaphorePath()),
                                         run_.bbs};
      const online::OutgoingMessage outgoing{std::string(online::kSysopSender), online::kSysopNode, action.body};
      std::vector<int> nodes;
      if (action.toAll) {
        for (const online::NodeLine& line : table_)
          if (line.record.occupied()) nodes.push_back(line.node);
      } else {
        nodes.push_back(action.node);
      }
      int sent = 0;
      std::string to;
      for (int node : nodes) {
        if (auto name = online::deliverMessage(places, node, outgoing)) {
          ++sent;
          to = "node " + std::to_string(node) + " (" + *name + ")";
        }
      }
      if (sent == 0)
        state_.say(
            (action.toAll ? std::string("nobody is on line") : "nobody is on node " + std::to_string(action.node)) +
            ": the message was not sent");
      else
        state_.say("sent to " + (action.toAll ? std::to_string(sent) + (sent == 1 ? " caller" : " callers") : to));
    } catch (const std::exception& e) {
      state_.say("the message could not be written: " + utf8ToCp437(e.what()));
    }
  }

  std::optional<int> watch(const BoardAction& action, int& signal) {
    const WatchEnd end = watchNode({run_.runDirectory, run_.runDirectoryOwner, action.node, run_.term, run_.inFd,
                                    run_.outFd, run_.err, action.chat},
                                   hub_);
    // The door's screen left the terminal on its main screen as it let go: the board takes it again.
    guard_.suspend();
    guard_.resume();
    renderer_.invalidate();
    keyboard_.attach(run_.inFd);
    switch (end.kind) {
      case WatchEnd::Kind::Signal:
        signal = end.signal;
        return edge::kExitDone;
      case WatchEnd::Kind::TerminalGone:
        return edge::kExitFailure;
      case WatchEnd::Kind::Detached:
      case WatchEnd::Kind::CallEnded:
      case WatchEnd::Kind::Refused:
      case WatchEnd::Kind::DoorGone:
        break;
    }
    state_.say(utf8ToCp437(withoutProgram(end.words)));
    lookForDoors();
    return std::nullopt;
  }

  const BoardRun& run_;
  SignalHub& hub_;
  TerminalGuard& guard_;
  HostKeyboard keyboard_;
  InotifyWatch files_;
  DoorLinks doors_;
  OwnerWatch owners_;
  std::optional<LogTail> log_;
  BoardState state_;
  GridRenderer renderer_;

  std::vector<online::NodeLine> table_;
  std::string bbsName_;
  std::string tableProblem_, runProblem_;
  std::vector<std::string> logLines_;
  bool watched_ = false;  // the file watch tells of changes
  bool tooSmall_ = false;
  int lastRows_ = kBoardRows;
  std::int64_t lastTableMs_ = -kGatherMs, tableDueMs_ = -1, lastLookMs_ = 0;
  std::string frame_;
};

}  // namespace

int runBoard(const BoardRun& run) {
  int status = edge::kExitDone;
  int signal = 0;
  {
    SignalHub hub;
    TerminalGuard guard(&hub, run.inFd, run.outFd, terminalKindFor(run.term));
    hub.answerEndRequests();
    status = Board(run, hub, guard).run(signal);
  }
  if (signal) throw endBySignal(signal);
  return status;
}

}  // namespace kivot::spy
