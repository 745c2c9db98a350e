#pragma once
// Everything the driver sends that depends on the caller's emulation (formats/emulation.h): clear
// screen, set colour, move cursor, the reset at the end and the tag on the status bar's title
// row. One row of a table per emulation (emulation.cpp); a new emulation is a new row.
//
// Texts that carry sequences of their own (the chat and warning texts of the string table) reach
// every caller unchanged; only these operations adapt.

#include <string_view>

#include "formats/avatar.h"
#include "formats/emulation.h"

namespace kivot {

// Where an emulation's operations send their bytes: to the caller and the local screen, in
// pieces, each shown before the next is chosen (Set colour reads back what the last one did).
class EmulationOutput {
 public:
  virtual ~EmulationOutput() = default;
  virtual void send(std::string_view bytes) = 0;
  // The local screen's attribute and cursor, which describe the caller's screen too.
  virtual int attribute() const = 0;
  virtual int row() const = 0;
  virtual int col() const = 0;
};

struct EmulationCodes {
  std::string_view clearScreen;
  std::string_view reset;     // sent at shutdown; empty: nothing is sent
  std::string_view titleTag;  // seven columns
  // Makes the colours these (foreground 0 to 15, background 0 to 7), sending as little as needed:
  // nothing when they are in effect already, and nothing at all in plain text.
  void (*setColour)(EmulationOutput& out, int foreground, int background);
  // Plain text can only move down and to the right, with line ends and blanks.
  void (*moveCursor)(EmulationOutput& out, int row, int col);
};

const EmulationCodes& codesOf(Emulation emulation);

}  // namespace kivot
