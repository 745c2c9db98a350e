#pragma once
// The drop file a BBS writes for the door: who the caller is, how the caller is connected and how
// long the caller may stay. Eight formats, chosen by the file's name; each reader fills the same
// values and the rest of the door never looks at the file again. DOOR32.SYS also names the
// caller's line itself (a handle the BBS passed).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/emulation.h"
#include "platform/comm/line_address.h"

namespace kivot::files {
class TextReader;
}

namespace kivot::door {

struct DropFileValues {
  std::string userName;
  std::string connectionText;  // as the status bar shows it, "2400 Baud"
  std::string comPortText;     // the port's whole number, "0": local
  // The emulation the file names (its code, or its colour flag as ANSI), decided here once; none
  // where it names none: plain text, and no tag on the title.
  std::optional<Emulation> emulation;
  std::string minutesLeftText;
  std::string ownNodeNumber;  // as the drop file gave it; DOOR.SYS, DOOR32.SYS and DORINFO<n>.DEF say
  friend bool operator==(const DropFileValues&, const DropFileValues&) = default;
};

// The path from the command line: everything after the program name, leading blanks removed. It
// keeps the case the SysOp wrote, for the messages that name it; the name tests and the file's
// look-up ignore case as DOS did.
std::string dropFilePathFromArgs(int argc, const char* const* argv);

// The type the name tests give (1 DORINFO1.DEF, 2 DOOR.SYS, 3 INFO.BBS, 4 CALLINFO.BBS,
// 5 SFDOORS.DAT, 6 CHAIN.TXT, 7 PCBOARD.SYS, 8 DOOR32.SYS), 0 for none. Every test is made in that
// order and a later match replaces an earlier one.
int dropFileType(std::string_view path);

struct DropFileResult {
  // NotFound: no file under the name; UnknownName: a file whose name no format has.
  enum class Status { Read, NotFound, UnknownName, Unreadable };
  Status status = Status::NotFound;
  int type = 0;
  DropFileValues values;
  // The caller's line as the file itself names it (DOOR32.SYS: the handle, or what is wrong with
  // it); empty when the file names only a port, and for a local session.
  std::optional<LineAddress> line;
  // Unreadable: what is wrong, naming the file. NotFound and UnknownName: why, as a sentence
  // that follows the line naming the file.
  std::string problem;
};

DropFileResult readDropFile(std::string_view path);

// Reads a drop file of the given type from `reader`; `shownPath` names it in messages, and its
// last component gives DORINFO<n>.DEF its node. Throws DosError for a failing read.
DropFileResult readDropFileFrom(files::TextReader& reader, int type, std::string_view shownPath);

// The whole number of a port as a drop file writes it ("COM12:", "COM2", "3"): the digits after
// an optional "COM", blanks around allowed; empty when there are none.
std::string portNumberText(std::string_view line);

// The own node number as a number, when the drop file gave one that names a node (1 to 255,
// digits only, blanks around it allowed); the names of the node's files are built from it.
std::optional<int> ownNodeFrom(std::string_view ownNodeNumber);

}  // namespace kivot::door
