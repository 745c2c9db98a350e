#include "editor/editor.h"

#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "editor/dialogs.h"
#include "editor/editor_screen.h"
#include "editor/editor_state.h"
#include "editor/failure_report.h"
#include "editor/key_input.h"
#include "editor/menu_table.h"
#include "editor/save_exit.h"
#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/text_file.h"

namespace kivot::editor {

namespace {

constexpr std::string_view kShellFailed = "Could not start the command interpreter. Press a key to go back.";
// On the help line while the Semaphore entry holds a path that each door would take from where it
// was started.
constexpr std::string_view kRelativeSemaphoreHelp = "Not A Full Path: Each Door Would Look For It Where It Was Started";

// One step forward or back through 1..count, wrapping at both ends.
int stepWrapped(int value, int count, bool forward) { return (value - 1 + (forward ? 1 : count - 1)) % count + 1; }

class ConfigEditor {
 public:
  ConfigEditor(Platform& platform, const EnvironmentLookup& environment)
      : platform_(platform), screen_(platform.console.screen()), environment_(environment) {}

  EditorOutcome run();

 private:
  void startUp();
  void menuLoop();
  // False when the entry was Exit, which ends the loop.
  bool runEntry(const MenuEntry& entry);
  void dosShell();
  void exitPath();
  EditorOutcome fail(int code, std::string detail);
  void showEntryHelp(const MenuEntry& entry);

  Platform& platform_;
  TextScreen& screen_;
  const EnvironmentLookup& environment_;
  EditorState state_;
  FailurePlace place_ = FailurePlace::Directories;
  int menu_ = 1, entry_ = 1;
  bool fileExisted_ = false;
  bool saved_ = false;
};

EditorOutcome ConfigEditor::run() {
  if (platform_.console.headless()) {
    platform_.console.sysopNote("kivotcfg is a full-screen editor and needs a terminal; nothing was changed.");
    return {kExitNoTerminal, {}, {}};
  }
  platform_.console.requireSize(kNeededRows, kNeededColumns, "kivotcfg");
  try {
    startUp();
    menuLoop();
    // What KIVOT.CFG holds now, when there is one.
    EditorOutcome outcome;
    if (saved_ || fileExisted_) outcome.leavingNote = relativeSemaphoreNote(state_.record.semaphorePath());
    return outcome;
  } catch (const ProgramEnd& end) {
    return {end.exitCode, {}, {}};
  } catch (const std::exception&) {
    files::TrappedError error = files::trappedError(std::current_exception());
    return fail(error.code, std::move(error.detail));
  }
}

EditorOutcome ConfigEditor::fail(int code, std::string detail) {
  Failure failure{code, place_, std::move(detail)};
  printFailure(screen_, failure);
  platform_.console.present();
  return {kExitFailure, failureNote(failure), {}};
}

void ConfigEditor::startUp() {
  place_ = FailurePlace::Directories;
  state_.raDirectory = files::directoryFromValue(environment_("RA"));
  state_.configDirectory = files::directoryFromValue(environment_("FLAXU"));

  place_ = FailurePlace::ConfigRa;
  state_.raBuffer = readConfigRa(state_.raDirectory);

  // Only "file not found" here means a first run; a missing directory still fails, and a name that
  // is no regular file is refused as the record is read, not taken for a first run.
  place_ = FailurePlace::ExistenceTest;
  bool exists = files::namePresent(state_.configPath());

  fileExisted_ = exists;
  if (exists) {
    place_ = FailurePlace::Load;
    state_.record = loadConfig(state_.configPath());
  } else {
    state_.record = defaultRecord(state_.raBuffer);
    state_.changed = true;
  }
  state_.values = unpackRecord(state_.record);
  state_.snapshot = state_.values;

  place_ = FailurePlace::Menus;
  screen_.clear(attr::kNormal);
  screen_.cursor().visible = false;
  menu_ = entry_ = 1;
}

void ConfigEditor::menuLoop() {
  for (;;) {
    const Menu& m = menu(menu_);
    const int count = static_cast<int>(m.entries.size());
    drawBackground(screen_);
    drawMenu(screen_, m);
    for (bool redraw = false; !redraw;) {
      showEntryHelp(m.entries[static_cast<std::size_t>(entry_ - 1)]);
      drawEntry(screen_, m, entry_, true);
      BiosKey k = waitForKey(platform_);
      if (isScan(k, scan::kLeft) || isScan(k, scan::kRight)) {
        menu_ = stepWrapped(menu_, kMenuCount, k.scan == scan::kRight);
        entry_ = 1;
        redraw = true;
      } else if (isScan(k, scan::kUp) || isScan(k, scan::kDown)) {
        drawEntry(screen_, m, entry_, false);
        entry_ = stepWrapped(entry_, count, k.scan == scan::kDown);
      } else if (k.ch == key::kEnter) {
        if (!runEntry(m.entries[static_cast<std::size_t>(entry_ - 1)])) return;
        redraw = true;
      } else if (k.ch == key::kEsc) {
        exitPath();
        return;
      }
    }
  }
}

void ConfigEditor::showEntryHelp(const MenuEntry& entry) {
  // An empty path is one not written yet (a first run without CONFIG.RA): the help stays.
  const std::string& path = state_.values[Field::SemaphorePath];
  bool relative = entry.action == Action::TextField && entry.field == Field::SemaphorePath && !path.empty() &&
                  files::isRelativePath(path);
  if (relative) {
    showHelp(screen_, kRelativeSemaphoreHelp, attr::kFailure);
  } else {
    showHelp(screen_, entry.help);
  }
}

bool ConfigEditor::runEntry(const MenuEntry& entry) {
  std::string& value = state_.values[entry.field];
  switch (entry.action) {
    case Action::TextField:
      value = editField(platform_, {value, entry.prompt, entry.title, entry.width, entry.largestNumber});
      return true;
    case Action::ColourPicker:
      value = pickColour(platform_, value, entry.title);
      return true;
    case Action::DosShell:
      dosShell();
      return true;
    case Action::Exit:
      exitPath();
      return false;
  }
  return true;
}

void ConfigEditor::dosShell() {
  screen_.clear(attr::kNormal);
  screen_.cursor() = {1, 1, true, CursorShape::Underline};
  const bool started = platform_.console.runCommandInterpreter() >= 0;
  screen_.clear(attr::kNormal);
  if (!started) {
    // Without this the entry would seem to do nothing at all.
    screen_.writeAt(1, 1, kShellFailed, attr::kFailure);
    screen_.cursor() = {2, 1, true, CursorShape::Underline};
    waitForKey(platform_);
    screen_.clear(attr::kNormal);
  }
  screen_.cursor().visible = false;
}

void ConfigEditor::exitPath() {
  if (confirmSave(platform_, state_)) {
    place_ = FailurePlace::Save;
    saveConfig(platform_, state_);
    saved_ = true;
  }
  leaveScreen(screen_);
}

}  // namespace

EditorOutcome runEditor(Platform& platform, const EnvironmentLookup& environment) {
  ConfigEditor editor(platform, environment);
  return editor.run();
}

}  // namespace kivot::editor
