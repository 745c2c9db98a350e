#include "spy/board_view.h"

#include <algorithm>
#include <array>

#include "formats/cp437.h"
#include "online/online_message.h"

namespace kivot::spy {

namespace {

// The board's colours (PC attributes).
namespace colour {
constexpr std::uint8_t kTitle = 0x1F, kFrame = 0x03, kHeading = 0x0B, kFree = 0x08, kCaller = 0x0F, kText = 0x07,
                       kDoing = 0x0B, kDoor = 0x0A, kWatcher = 0x0E, kChosen = 0x70, kKeys = 0x70, kHotKey = 0x74,
                       kStatus = 0x0E, kAttention = 0x0C, kQuestion = 0x4F, kLog = 0x07;
}

// The columns of a node's row, left to right.
enum Column { kNode, kCallerColumn, kFrom, kDoing, kLine, kCharset, kOn, kLeft, kIdle, kWatch, kColumns };

struct ColumnSpec {
  std::string_view heading;
  int width;  // the least; the text columns grow up to `most`
  int most;
  bool right;  // right-aligned
};

constexpr std::array<ColumnSpec, kColumns> kSpecs = {{
    {"Node", 4, 4, true},
    {"Caller", 10, 35, false},
    {"From", 6, 25, false},
    {"Doing", 10, 70, false},
    {"Line", 6, 12, false},
    {"Chars", 5, 5, false},
    {"On", 5, 6, true},
    {"Left", 4, 5, true},
    {"Idle", 4, 5, true},
    {"Watcher", 7, 16, false},
}};

using Widths = std::array<int, kColumns>;

// What the width inside the box leaves after the least of every column goes to the caller, the
// place and the activity alike, a column at a time to each, up to the most each shows; what is
// left then to who watches and the line.
Widths columnWidths(int inside) {
  Widths w{};
  int left = inside - (kColumns - 1);  // a blank between two columns
  for (int c = 0; c < kColumns; ++c) {
    w[static_cast<std::size_t>(c)] = kSpecs[static_cast<std::size_t>(c)].width;
    left -= kSpecs[static_cast<std::size_t>(c)].width;
  }
  auto room = [&](Column c) { return kSpecs[static_cast<std::size_t>(c)].most - w[static_cast<std::size_t>(c)]; };
  for (bool grew = true; left > 0 && grew;) {
    grew = false;
    for (Column c : {kCallerColumn, kFrom, kDoing}) {
      if (left == 0 || room(c) == 0) continue;
      ++w[static_cast<std::size_t>(c)];
      --left;
      grew = true;
    }
  }
  for (Column c : {kWatch, kLine}) {
    const int more = std::min(left, room(c));
    w[static_cast<std::size_t>(c)] += more;
    left -= more;
  }
  return w;
}

std::string rightAligned(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// Writes the columns' texts into a row from `x`, each cut or padded to its width.
void drawColumns(CellGrid& grid, int row, int x, const Widths& w, const std::array<std::string, kColumns>& texts,
                 const std::array<std::uint8_t, kColumns>& attrs) {
  // A column of width -1 is taken into the one before it.
  for (int c = 0; c < kColumns; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (w[i] < 0) continue;
    const std::string text = kSpecs[i].right ? rightAligned(texts[i], w[i]) : texts[i];
    grid.text(row, x, text, attrs[i], w[i]);
    x += w[i];
    if (c + 1 < kColumns) grid.put(row, x++, ' ', attrs[i]);
  }
}

void drawNodeRow(CellGrid& grid, int row, const Widths& w, const NodeRow& r, bool chosen) {
  const std::array<std::string, kColumns> texts = {
      std::to_string(r.node), r.caller, r.from, r.doing, r.line, r.charset, r.on, r.left, r.idle, r.watchedBy};
  // A free node has no place: its name ("Waiting For A Call", a label's) may run into that column.
  Widths widths = w;
  if (!r.occupied) {
    widths[kCallerColumn] += 1 + widths[kFrom];
    widths[kFrom] = -1;
  }
  std::array<std::uint8_t, kColumns> attrs{};
  attrs.fill(colour::kDoor);
  attrs[kNode] = colour::kText;
  attrs[kCallerColumn] = r.occupied ? colour::kCaller : colour::kFree;
  attrs[kFrom] = colour::kText;
  attrs[kDoing] = r.occupied ? colour::kDoing : colour::kFree;
  attrs[kWatch] = colour::kWatcher;
  if (chosen) attrs.fill(colour::kChosen);
  grid.fill(row, 2, grid.cols() - 2, ' ', chosen ? colour::kChosen : colour::kText);
  drawColumns(grid, row, 2, widths, texts, attrs);
}

// The chosen node in full, everything the row cuts: who and what, then the door's call.
std::array<std::string, 2> detailsOf(const NodeRow& r) {
  std::string who = "Node " + std::to_string(r.node) + "  " + r.caller;
  if (!r.from.empty()) who += ", " + r.from;
  if (!r.doing.empty()) who += ": " + r.doing;
  std::string call;
  if (r.door) {
    call = "In the door " + r.on + " on " + r.line + ", " + r.charset;
    if (!r.left.empty()) call += ", " + r.left + " min. left";
    call += ", idle " + r.idle + " min.";
    call += r.watchedBy.empty() ? ", nobody watching" : ", watched by " + r.watchedBy;
  } else if (r.occupied) {
    call = "Not in the door";
  }
  return {who, call};
}

struct Key {
  std::string_view hot, what;
};

void drawKeys(CellGrid& grid, int row, const std::vector<Key>& keys) {
  grid.fill(row, 1, grid.cols(), ' ', colour::kKeys);
  int x = 2;
  for (const Key& k : keys) {
    grid.text(row, x, k.hot, colour::kHotKey, static_cast<int>(k.hot.size()));
    x += static_cast<int>(k.hot.size()) + 1;
    grid.text(row, x, k.what, colour::kKeys, static_cast<int>(k.what.size()));
    x += static_cast<int>(k.what.size()) + 2;
  }
}

void drawBrowseKeys(CellGrid& grid, int row, int highestNode) {
  const std::string nodes = "1-" + std::to_string(std::max(highestNode, 1)) + " \x18\x19";
  if (grid.cols() >= 100)
    drawKeys(grid, row,
             {{nodes, "node"},
              {"Enter", "watch (Ctrl-] comes back)"},
              {"C", "chat"},
              {"M", "message"},
              {"A", "to all"},
              {"H", "hang up"},
              {"+ -", "time"},
              {"Q", "quit"}});
  else
    drawKeys(grid, row,
             {{nodes, "node"},
              {"Enter", "watch"},
              {"C", "chat"},
              {"M", "msg"},
              {"A", "all"},
              {"H", "hang up"},
              {"+-", "time"},
              {"Q", "quit"}});
}

void drawTitle(CellGrid& grid, const BoardState& state, const BoardFrame& frame) {
  grid.fill(1, 1, grid.cols(), ' ', colour::kTitle);
  grid.text(1, 2, "Kivot board  " + frame.bbsName, colour::kTitle, grid.cols() - 30);
  const auto callers =
      std::count_if(state.rows().begin(), state.rows().end(), [](const NodeRow& r) { return r.occupied; });
  const std::string right =
      std::to_string(callers) + " on line, " + std::to_string(state.rows().size()) + " nodes  " + frame.clock + " ";
  grid.text(1, grid.cols() - static_cast<int>(right.size()) + 1, right, colour::kTitle, static_cast<int>(right.size()));
}

void drawCompose(CellGrid& grid, const BoardState& state) {
  const Compose& c = state.compose();
  const int bottom = grid.rows() - 1;
  grid.frame(2, 1, bottom, grid.cols(), colour::kFrame);
  const std::string title = c.node == 0 ? " Message to every caller on line "
                                        : " Message to node " + std::to_string(c.node) + ", " + c.recipient + " ";
  grid.text(2, 3, title, colour::kHeading, grid.cols() - 4, false);
  const int room = bottom - 3;
  std::vector<std::string> lines = c.lines;
  lines.push_back(c.line);
  const int first = std::max(0, static_cast<int>(lines.size()) - room);
  for (int i = first; i < static_cast<int>(lines.size()); ++i) {
    const int row = 3 + i - first;
    const std::string number = (i + 1 < 10 ? " " : "") + std::to_string(i + 1) + " : ";
    grid.text(row, 3, number, colour::kHeading, static_cast<int>(number.size()));
    grid.text(row, 3 + static_cast<int>(number.size()), lines[static_cast<std::size_t>(i)], colour::kCaller,
              static_cast<int>(online::kMessageLineWidth));
    if (i + 1 == static_cast<int>(lines.size()))
      grid.cursor = {row, 3 + static_cast<int>(number.size() + c.line.size()), true};
  }
  drawKeys(grid, grid.rows(),
           {{"Enter", "on a blank line sends"}, {"Esc", "does not send"}, {"20 x 70", "characters at most"}});
}

}  // namespace

int logPaneLines(int rows) { return std::clamp(rows / 6, 3, 12); }

void drawBoard(BoardState& state, const BoardFrame& frame, CellGrid& grid) {
  grid.clear();
  drawTitle(grid, state, frame);
  if (state.mode() == BoardMode::Compose) return drawCompose(grid, state);

  const int cols = grid.cols();
  const int logLines = frame.logPane ? logPaneLines(grid.rows()) : 0;
  const int keysRow = grid.rows();
  const int logTop = frame.logPane ? keysRow - logLines - 2 : keysRow;
  const int detailsRow = logTop - 2;  // two rows
  const int tableBottom = detailsRow - 1;
  const int visible = tableBottom - 3;

  // The nodes' box, its headings in its top line.
  const Widths w = columnWidths(cols - 2);
  grid.frame(2, 1, tableBottom, cols, colour::kFrame);
  for (int c = 0, x = 2; c < kColumns; ++c) {
    const auto i = static_cast<std::size_t>(c);
    const int at = kSpecs[i].right ? x + w[i] - std::min<int>(w[i], static_cast<int>(kSpecs[i].heading.size())) : x;
    grid.text(2, at, kSpecs[i].heading, colour::kHeading,
              std::min<int>(w[i], static_cast<int>(kSpecs[i].heading.size())));
    x += w[i] + 1;
  }
  const std::vector<NodeRow>& rows = state.rows();
  const int first = state.firstShown(visible);
  const NodeRow* chosen = state.chosen();
  for (int i = 0; i < visible && first + i < static_cast<int>(rows.size()); ++i) {
    const NodeRow& r = rows[static_cast<std::size_t>(first + i)];
    drawNodeRow(grid, 3 + i, w, r, chosen && chosen->node == r.node);
  }
  if (static_cast<int>(rows.size()) > visible) {
    const std::string range = " " + std::to_string(first + 1) + "-" +
                              std::to_string(std::min<int>(first + visible, static_cast<int>(rows.size()))) + " of " +
                              std::to_string(rows.size()) + " ";
    grid.text(tableBottom, cols - 2 - static_cast<int>(range.size()), range, colour::kHeading,
              static_cast<int>(range.size()));
  }
  if (!frame.attention.empty())
    grid.text(tableBottom, 3, " " + frame.attention + " ", colour::kAttention, cols - 20, false);

  // The chosen node in full, or what the board has to say.
  if (!state.status().empty()) grid.text(detailsRow, 2, state.status(), colour::kStatus, cols - 2);
  if (chosen) {
    const auto details = detailsOf(*chosen);
    if (state.status().empty()) grid.text(detailsRow, 2, details[0], colour::kText, cols - 2);
    grid.text(detailsRow + 1, 2, details[1], colour::kDoor, cols - 2);
  }

  if (frame.logPane) {
    grid.frame(logTop, 1, keysRow - 1, cols, colour::kFrame);
    grid.text(logTop, 3, " Log ", colour::kHeading, 5);
    const auto& log = frame.logLines;
    const int from = std::max(0, static_cast<int>(log.size()) - logLines);
    for (int i = from; i < static_cast<int>(log.size()); ++i)
      grid.text(logTop + 1 + i - from, 3, log[static_cast<std::size_t>(i)], colour::kLog, cols - 4);
  }

  if (state.mode() == BoardMode::ConfirmHangUp && chosen) {
    grid.fill(keysRow, 1, cols, ' ', colour::kQuestion);
    grid.text(keysRow, 2, "Hang up " + chosen->caller + " on node " + std::to_string(chosen->node) + "? (y/N)",
              colour::kQuestion, cols - 2);
    return;
  }
  drawBrowseKeys(grid, keysRow, rows.empty() ? 0 : rows.back().node);
}

void drawTooSmall(CellGrid& grid) {
  grid.clear();
  const std::string note = "The board needs a terminal of at least " + std::to_string(kBoardCols) + "x" +
                           std::to_string(kBoardRows) + "; this one is " + std::to_string(grid.cols()) + "x" +
                           std::to_string(grid.rows()) + ". Make it larger, or press Q to leave.";
  // Word by word into lines of the terminal's width.
  int row = 1;
  std::string line;
  for (std::size_t at = 0; at <= note.size();) {
    std::size_t end = std::min(note.find(' ', at), note.size());
    std::string word = note.substr(at, end - at);
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > grid.cols()) {
      grid.text(row++, 1, line, colour::kText);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  grid.text(row, 1, line, colour::kText);
}

}  // namespace kivot::spy
