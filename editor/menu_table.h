#pragma once
// The four pull-down menus as data: bar titles, box places, and for every entry its label, its
// help line and what Enter does, with the parameters its dialog is called with.

#include <span>
#include <string_view>

#include "editor/editor_state.h"

namespace kivot::editor {

enum class Action { TextField, ColourPicker, DosShell, Exit };

struct MenuEntry {
  std::string_view label;  // shown in the box, blanks included
  std::string_view help;   // shown on the help line
  Action action;
  Field field = Field::SysopName;  // the working value a dialog edits
  std::string_view title = {};     // dialog title
  std::string_view prompt = {};    // text field prompt
  int width = 0;                   // text field width
  int largestNumber = 0;           // 0: a text; above 0: a number up to this
};

struct Menu {
  std::string_view barTitle;  // drawn on the bar at boxLeft
  int boxLeft;                // the box's first column; its entries stand one column right of it
  std::span<const MenuEntry> entries;

  int labelWidth() const { return static_cast<int>(entries.front().label.size()); }
  int boxRight() const { return boxLeft + labelWidth() + 1; }
  int entryColumn() const { return boxLeft + 1; }
};

inline constexpr int kMenuCount = 4;
inline constexpr int kMenuTopRow = 4;  // the box's top border; entry e stands on row 4 + e

// Menu m = 1 (System), 2 (Paths), 3 (Listing), 4 (Colors).
const Menu& menu(int m);

}  // namespace kivot::editor
