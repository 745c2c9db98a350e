#include "editor/save_exit.h"

#include <algorithm>
#include <string>

#include "editor/dialogs.h"
#include "editor/editor_screen.h"
#include "formats/cp437.h"

namespace kivot::editor {

namespace {

constexpr int kBoxRow = 12, kBoxColumn = 25;
constexpr int kBarRow = 13, kBarColumn = 26, kBarCells = 28;
constexpr int kEdgeCells = 4;  // "▒▒░░", the bar's fading front
constexpr int kHoldMs = 500;
constexpr int kFrameMs = 15;

// Frame t of the progress bar: t cells, a full bar with its fading edge in front, that grows to
// the right; once it fills the box the edge moves out of it, until all 28 cells are full.
std::string progressFrame(int t) {
  const char full = "▓"_cp437[0];
  constexpr std::string_view edge = "▒▒░░"_cp437;
  std::string bar(static_cast<std::size_t>(std::max(0, t - kEdgeCells)), full);
  bar += edge.substr(static_cast<std::size_t>(std::max(0, kEdgeCells - t)));
  bar.resize(std::min<std::size_t>(bar.size(), kBarCells));
  return bar;
}

}  // namespace

bool confirmSave(Platform& platform, EditorState& state) {
  if (state.values != state.snapshot) state.changed = true;
  if (!state.changed) return false;
  return askYesNo(platform, "Yes", "Save Changes?", " Exiting ") == "Yes";
}

void saveConfig(Platform& platform, EditorState& state) {
  packRecord(state.values, state.record);
  storeConfig(state.configPath(), state.record);

  TextScreen& screen = platform.console.screen();
  drawBackground(screen);
  screen.writeAt(kBoxRow, kBoxColumn, "╒══════ Saving Changes ══════╕"_cp437, attr::kFrame);
  screen.writeAt(kBoxRow + 1, kBoxColumn, "│                            │"_cp437, attr::kFrame);
  screen.writeAt(kBoxRow + 2, kBoxColumn, "╘════════════════════════════╛"_cp437, attr::kFrame);
  platform.waiter.sleepMs(kHoldMs);
  constexpr int kFrames = kBarCells + kEdgeCells;
  for (int t = 1; t <= kFrames; ++t) {
    screen.writeAt(kBarRow, kBarColumn, progressFrame(t), attr::kProgress);
    platform.waiter.sleepMs(t < kFrames ? kFrameMs : kHoldMs);
  }
}

void leaveScreen(TextScreen& screen) {
  screen.clear(attr::kNormal);
  screen.cursor() = {1, 1, true, CursorShape::Underline};
}

}  // namespace kivot::editor
