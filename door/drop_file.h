#pragma once
// The drop file a BBS writes for the door: who the caller is, how the caller is connected and how
// long the caller may stay. Seven formats, chosen by the file's name; each reader fills the same
// values and the rest of the door never looks at the file again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivot::files {
class TextReader;
}

namespace kivot::door {

struct DropFileValues {
  std::string userName;
  std::string connectionText;   // as the status bar shows it, "2400 Baud"
  std::string comPortText;      // "0": local
  std::string emulationCode;    // "0" or empty plain text, "1" ANSI, "2" and up AVATAR
  std::string minutesLeftText;
  std::string ownNodeNumber;    // as the drop file gave it; only DOOR.SYS and DORINFO<n>.DEF say
  friend bool operator==(const DropFileValues&, const DropFileValues&) = default;
};

// The path from the command line: everything after the program name, leading blanks removed,
// upper-cased as DOS would (the file is found through the DOS path rules all the same).
std::string dropFilePathFromArgs(int argc, const char* const* argv);

// The type the name tests give (1 DORINFO1.DEF, 2 DOOR.SYS, 3 INFO.BBS, 4 CALLINFO.BBS,
// 5 SFDOORS.DAT, 6 CHAIN.TXT, 7 PCBOARD.SYS), 0 for none. Every test is made in that order and a
// later match replaces an earlier one.
int dropFileType(std::string_view upperPath);

struct DropFileResult {
  enum class Status { Read, NotFound, Unreadable };
  Status status = Status::NotFound;
  int type = 0;
  DropFileValues values;
  std::string problem;  // Unreadable: what is wrong, naming the file
};

DropFileResult readDropFile(std::string_view upperPath);

// Reads a drop file of the given type from `reader`; `upperPath` names it in messages, and its
// last component gives DORINFO<n>.DEF its node. Throws DosError for a failing read.
DropFileResult readDropFileFrom(files::TextReader& reader, int type, std::string_view upperPath);

// The own node number as a number, when the drop file gave one that names a node (1 to 255,
// digits only, blanks around it allowed); the names of the node's files are built from it.
std::optional<int> ownNodeFrom(std::string_view ownNodeNumber);

}  // namespace kivot::door
