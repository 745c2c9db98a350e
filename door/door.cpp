#include "door/door.h"

#include <algorithm>
#include <csignal>
#include <optional>

#include "door/checkpoints.h"
#include "door/door_state.h"
#include "door/driver_setup.h"
#include "door/error_trap.h"
#include "door/listing.h"
#include "door/share_rules.h"
#include "door/sysop_console.h"
#include "driver/driver.h"
#include "driver/local_screen.h"
#include "driver/multitasker.h"
#include "driver/pc_services.h"
#include "files/dos_path.h"
#include "formats/header_lines.h"
#include "formats/number_text.h"
#include "online/text_rules.h"
#include "platform/watch/stat_look.h"

namespace kivot::door {

namespace {

constexpr std::string_view kConfigFile = "KIVOT.CFG";
// Without a drop file nothing says how long the local session may last; with no time at all the
// driver would end it as exceeded the moment it starts.
constexpr std::string_view kMinutesWithoutDropFile = "60";
// An end a signal asked for: 128 plus the signal.
constexpr int kExitBySignal = 128;

// The drop-file values, or the end of the program with the SysOp's message when there are none to
// run on. An empty path runs in local mode with every value empty but the time.
DropFileValues startupValues(Platform& platform, const DoorStart& start) {
  LocalScreen screen(platform.console.screen());
  screen.initialise(false, false, 1);
  SysopConsole sysop(platform, screen);
  if (runsCall(start)) {
    if (start.path.empty()) {
      sysop.clear();
      sysop.printLine("You Must Specify The Full Path And Filename To DOOR.SYS");
      sysop.waitForLocalKey(kSysopPauseMs);
      DropFileValues local;
      local.minutesLeftText = kMinutesWithoutDropFile;
      return local;
    }
    return start.dropFile.values;
  }
  sysop.clear();
  sysop.printLine("");
  sysop.printLine("ERROR: " + startProblem(start));
  if (std::string cause = startProblemCause(start); !cause.empty()) sysop.printLine(cause);
  platform.console.present();
  throw ProgramEnd{kExitFailure};
}

// A node the door cannot use, for the SysOp: none where the drop file names one, or one that the
// listings do not show. Empty when the node is fine.
std::string nodeProblem(const DoorStart& start, std::optional<int> ownNode, int nodeCount) {
  if (!ownNode) {
    const std::string_view given = online::trimmed(start.dropFile.values.ownNodeNumber);
    if (given.empty()) return {};
    return start.path + " gives the node \"" + std::string(given) +
           "\", which is no node from 1 to 255: no online message can reach this call and kivotspy cannot watch "
           "it; set KIVOT_NODE to the node's number";
  }
  if (*ownNode <= nodeCount) return {};
  return "node " + std::to_string(*ownNode) + " (from " + (start.settings.node ? "KIVOT_NODE" : start.path) +
         ") is above the " + std::to_string(nodeCount) +
         " nodes of KIVOT.CFG: no listing shows this caller; raise node_count with kivotcfg" +
         (start.settings.node ? "" : ", or set KIVOT_NODE to the node's number");
}

// Steps after the error trap is installed, up to the listing.
[[noreturn]] void loadAndRunListing(DoorState& state, const DoorStart& start, const DoorOptions& options,
                                    FileWatch* watch) {
  state.raDirectory = files::directoryFromEnv("RA");
  state.configDirectory = files::directoryFromEnv("FLAXU");
  state.doorDirectory = files::directoryFromEnv("KIVOT");

  state.checkpoint = checkpoint::kConfig;
  // A missing file is error 53 here (76 without its directory), and nothing is created.
  state.config = loadConfig(state.configDirectory + std::string(kConfigFile));
  // A directory written without its final separator still holds the messages, not its neighbour.
  state.semaphorePath = files::directoryWithSeparator(state.config.semaphorePath());
  state.nodeCount = state.config.nodeCount();
  // A shared directory there now is the call's: should it go later, it is empty for the moment.
  for (const std::string& shared : {state.raDirectory, state.semaphorePath})
    if (files::directoryExists(shared)) state.directories.there(shared);
  if (std::string problem = nodeProblem(start, state.ownNode, state.nodeCount); !problem.empty()) {
    state.log.note(problem);
    state.platform.console.lastingNote(problem);
  }

  state.checkpoint = checkpoint::kListing;
  state.headerLines = readHeaderLines(state.doorDirectory + std::string(kHeaderFile));
  state.topLine = state.config.topLine();

  // Asked once: the rules hold for the whole call.
  const ShareRules rules =
      shareRulesFor(start.settings.share, {{"semaphore", state.semaphorePath}, {"ra", state.raDirectory}});
  state.log.sharing(rules.description);
  InboxOptions inboxOptions = options.inbox;
  inboxOptions.useLeases = inboxOptions.useLeases && rules.trustLeases();
  std::optional<StatLook> look;
  if (rules.network) look.emplace();
  if (!start.settings.watchFiles) noteUnwatched(state, "KIVOT_WATCH=off", look ? rules.lookMs() : 0);

  std::optional<MessageInbox> inbox;
  if (state.ownNode)
    inbox.emplace(state.messagePath(*state.ownNode), state.platform.waiter, inboxOptions,
                  [&state](const std::string& note) {
                    state.log.setAside(note);
                    state.platform.console.lastingNote(note);
                  });
  Listing listing(state, inbox ? &*inbox : nullptr, watch, look ? &*look : nullptr, rules.lookMs());
  listing.run();
}

// Waits for the SysOp's key; a signal that asked the door to end meanwhile ends it the way a
// signal ends it anywhere else.
void waitForSysop(Platform& platform, SysopConsole& sysop, std::optional<int> ms) {
  sysop.waitForLocalKey(ms);
  if (int sig = platform.waiter.endRequested()) throw endBySignal(sig);
}

[[noreturn]] void handleTrappedError(DoorState& state, const TrappedError& error) {
  state.log.error(error.code, state.checkpoint, error.detail);
  SysopConsole sysop(state.platform, state.driver.localScreen());
  switch (trapAction(error.code, state.checkpoint)) {
    case TrapAction::MissingConfig:
      sysop.printLine("Could Not Find " + state.configDirectory + std::string(kConfigFile) + ".");
      waitForSysop(state.platform, sysop, kSysopPauseMs);
      state.driver.driverShutdown();
    case TrapAction::MissingHeader:
      sysop.printLine("Could Not Find " + state.doorDirectory + std::string(kHeaderFile) + ".");
      waitForSysop(state.platform, sysop, kSysopPauseMs);
      state.driver.driverShutdown();
    case TrapAction::Report:
      break;
  }
  sysop.printErrorReport(error.code, state.checkpoint, error.detail);
  waitForSysop(state.platform, sysop, std::nullopt);
  throw ProgramEnd{kExitFailure};
}

}  // namespace

DoorStart doorStartFromPath(std::string path, const EnvironmentLookup& environment) {
  DoorStart start;
  start.path = std::move(path);
  if (!start.path.empty()) start.dropFile = readDropFile(start.path);
  start.settings = readStartSettings(environment);
  start.nodeMessages = online::bbsNodeMessagesOf(environment);
  start.emulation = emulationOf(start.dropFile.values.emulation);
  int port = callerPortOf(start);
  // A line the SysOp named carries the caller whatever the drop file says, "local" included: the
  // SysOp's keys are for his own console, and a BBS that starts a door on its caller's line and
  // writes "local" (COM0:, DOOR32.SYS comm type 0) must not hand them to the caller.
  if (port == 0 && start.settings.line && start.settings.problem.empty()) port = 1;
  start.port = std::max(port, 0);
  if (port < 0)
    start.caller.problem =
        start.path + ": the com port \"" + start.dropFile.values.comPortText + "\" is not a port number";
  else if (start.settings.problem.empty())
    start.caller = chooseCallerLine(port, start.settings, start.dropFile.line, start.path, environment);
  return start;
}

DoorStart doorStartFromPath(std::string path) {
  return doorStartFromPath(std::move(path), [](const char*) -> const char* { return nullptr; });
}

std::string startProblem(const DoorStart& start) {
  if (!start.path.empty()) {
    switch (start.dropFile.status) {
      case DropFileResult::Status::Read:
        break;
      case DropFileResult::Status::NotFound:
      case DropFileResult::Status::UnknownName:
        return start.path + " not found or BBS type not recognized";
      case DropFileResult::Status::Unreadable:
        return start.dropFile.problem;
    }
  }
  return !start.settings.problem.empty() ? start.settings.problem : start.caller.problem;
}

std::string startProblemCause(const DoorStart& start) {
  const DropFileResult::Status status = start.dropFile.status;
  if (start.path.empty() ||
      (status != DropFileResult::Status::NotFound && status != DropFileResult::Status::UnknownName))
    return {};
  return start.dropFile.problem;
}

bool runsCall(const DoorStart& start) { return startProblem(start).empty(); }

int callerPortOf(const DoorStart& start) {
  if (start.path.empty() || start.dropFile.status != DropFileResult::Status::Read) return 0;
  std::string_view text = start.dropFile.values.comPortText;
  // Ten digits or more would wrap round in the conversion, to another port or to a local session.
  std::size_t first = std::min(text.find_first_not_of(" -"), text.size());
  std::size_t digits = std::min(text.find_first_not_of("0123456789", first), text.size()) - first;
  if (digits > 9) return -1;
  return std::max(textToNumber(text), -1);
}

LineTextSettings lineTextOf(const DoorStart& start) {
  const bool line = start.caller.line.kind != LineAddress::Kind::None;
  return {.charset = start.settings.charset, .emulation = line ? start.emulation : Emulation::Ascii};
}

int detectedMultitasker() { return detectMultitasker(MultitaskerAnswers::host()).code; }

std::string charsetText(const DoorStart& start, const DoorOptions& options) {
  switch (start.settings.charset) {
    case LineCharset::Cp437:
      return "cp437";
    case LineCharset::Utf8:
      return "utf-8";
    case LineCharset::Auto:
      if (!options.callInUtf8 || start.caller.line.kind == LineAddress::Kind::None) return "auto";
      return options.callInUtf8() ? "auto:utf-8" : "auto:cp437";
  }
  return "cp437";
}

// The charset as those who watch the node see it: what the call turned out to have.
std::string decidedCharset(const DoorStart& start, const DoorOptions& options) {
  constexpr std::string_view kFound = "auto:";
  std::string text = charsetText(start, options);
  if (text.starts_with(kFound)) text.erase(0, kFound.size());
  return text;
}

// What the driver tells, to the log and to those who watch the node. The note of the socket's
// events is taken back before the state it logs into goes.
class CallNews {
 public:
  CallNews(DoorState& state, SpyFeed* spy) : state_(state), spy_(spy) {
    if (spy_) spy_->setEventNote([this](const SpyEvent& e) { state_.log.spyEvent(e); });
    DriverNews news;
    news.sysopAction = [this](SysopAction action) {
      state_.log.sysopAction(action, state_.driver.minutesLeft());
      if (action == SysopAction::TimeGiven || action == SysopAction::TimeTaken) timeMoved();
    };
    if (spy_) news.callerKey = [this] { spy_->callerTyped(); };
    state_.driver.setNews(std::move(news));
  }
  ~CallNews() {
    state_.driver.setNews({});
    if (spy_) spy_->setEventNote({});
  }
  CallNews(const CallNews&) = delete;
  CallNews& operator=(const CallNews&) = delete;

  void started(const std::string& charset) {
    if (!spy_) return;
    spy_->charsetDecided(charset);
    timeMoved();
  }
  void ending(std::string_view how) {
    if (spy_) spy_->callEnding(how);
  }

 private:
  void timeMoved() {
    if (spy_) spy_->timeLeft(state_.driver.msUntilTimeUp());
  }

  DoorState& state_;
  SpyFeed* spy_;
};

std::string howItEnded(const Driver& driver, int exitCode) {
  // A BBS sends SIGHUP when its caller hangs up (ENiGMA½ does when the connection ends).
  if (exitCode == kExitBySignal + SIGHUP) return "hung-up";
  if (exitCode >= kExitBySignal) return "signal-" + std::to_string(exitCode - kExitBySignal);
  if (exitCode == kExitFailure) return "error-report";
  // Alt-H on a line the BBS keeps: the call ended, the hang-up is the BBS's to make.
  if (driver.endReason() == EndReason::SysopHungUp && exitCode == kExitHangUpAsked) return "sysop-asked-hang-up";
  return std::string(endReasonText(driver.endReason()));
}

void runDoor(Platform& platform, const DoorStart& start, const DoorOptions& options) {
  Driver driver(platform);
  DoorState state(platform, driver);
  state.delivery = options.delivery;
  CallNews news(state, options.spy);
  state.log = DoorLog(options.logSink ? options.logSink() : logSinkFor(start.settings.log));
  state.log.setFailureNote([&platform](const std::string& note) { platform.console.lastingNote(note); });

  // Whom a refusal is about, as far as the drop file tells.
  state.log.setCaller(start.settings.node ? start.settings.node : ownNodeFrom(start.dropFile.values.ownNodeNumber),
                      start.dropFile.values.userName);
  DropFileValues values;
  try {
    values = startupValues(platform, start);
  } catch (const ProgramEnd&) {
    const std::string cause = startProblemCause(start);
    state.log.refused(startProblem(start) + (cause.empty() ? "" : " (" + cause + ")"));
    throw;
  }
  if (start.settings.node) values.ownNodeNumber = std::to_string(*start.settings.node);
  Driver::capitaliseName(values.userName);
  state.drop = values;
  state.ownNode = ownNodeFrom(values.ownNodeNumber);
  state.nodeMessages = start.nodeMessages.get();
  state.log.setCaller(state.ownNode, values.userName);

  try {
    driver.driverStartup(doorDriverTables(values, options.multitaskerCode), {start.port, start.emulation});
    platform.console.screen().cursor().visible = true;
    state.log.start(start.path, start.caller.line, charsetText(start, options));
    news.started(decidedCharset(start, options));
    try {
      loadAndRunListing(state, start, options, start.settings.watchFiles ? platform.watch : nullptr);
    } catch (const std::exception&) {
      handleTrappedError(state, trappedError(std::current_exception()));
    }
  } catch (const ProgramEnd& end) {
    const std::string how = howItEnded(driver, end.exitCode);
    state.log.end(how, end.exitCode);
    news.ending(how);
    throw;
  } catch (const std::exception&) {
    state.log.end("failed", kExitFailure);
    news.ending("failed");
    throw;
  }
}

}  // namespace kivot::door
