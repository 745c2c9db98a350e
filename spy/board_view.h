#pragma once
// The board drawn into a grid as large as the terminal (80 x 24 at least): a title bar, a box of
// one row per node (caller, place, activity; the door's line, charset, time on, time left, idle
// time and who watches), the chosen node in full below it, the last events of the door's log in a
// pane of their own, and a line naming the keys. The text columns share what the terminal's width
// leaves, up to what the listing shows of each; the rows scroll to keep the chosen node in sight.

#include <string>
#include <vector>

#include "spy/board_screen.h"
#include "spy/board_state.h"

namespace kivot::spy {

inline constexpr int kBoardRows = 24, kBoardCols = 80;

// What the board shows besides its state.
struct BoardFrame {
  std::string bbsName;                // CP437
  std::string clock;                  // "22:41"
  bool logPane = false;               // KIVOT_LOG names a file
  std::vector<std::string> logLines;  // CP437, oldest first
  std::string attention;              // CP437: a standing note (the run directory refused, no file watch)
};

// The grid must be at least kBoardRows x kBoardCols.
void drawBoard(BoardState& state, const BoardFrame& frame, CellGrid& grid);
// In place of the board on a smaller terminal: what it needs, and that Q leaves.
void drawTooSmall(CellGrid& grid);

// How many log lines the pane holds on a terminal of `rows` rows.
int logPaneLines(int rows);

}  // namespace kivot::spy
