#pragma once
// HEADER.ANS on the web page, drawn as an ANSI caller's screen shows it: the listing's clear
// screen and the header's lines, each with its line end, go through the door's own emulator
// (driver/local_screen.h) into a text screen, and the rows the header wrote are then written as
// HTML. Each cell's CP437 byte becomes the character the PC shows for it, and its attribute one
// class for the foreground (f0 to f15) and one for the background (b1 to b7; b0 is the page's),
// in runs of cells alike. Blinking (bit 7) is drawn steady: a page must not flash.
//
// The emulator's window is the screen's 23 rows, so a header of more lines than fit shows its
// last ones, as the caller's screen keeps them.

#include <string>
#include <vector>

namespace kivot::web {

struct HeaderHtml {
  std::string pre;   // the content of a <pre>: text and <span class="fN bN"> runs, escaped
  std::string text;  // the header's words without its art (box and block characters), for
                     // those who hear the page; empty when it has none
  int rows = 0;      // how many rows the header wrote
  int columns = 0;   // how wide its widest row is, to its last cell that shows something
};

HeaderHtml headerHtml(const std::vector<std::string>& lines);

// The text with & < > " ' as character references, for HTML text and attribute values alike.
std::string escapeHtml(std::string_view utf8);

}  // namespace kivot::web
