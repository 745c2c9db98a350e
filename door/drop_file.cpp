#include "door/drop_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/letter_case.h"
#include "files/text_file.h"
#include "formats/number_text.h"
#include "online/text_rules.h"

namespace kivot::door {

namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

using Lines = std::vector<std::string>;
// Line n (1-based) of what the reader read; the tables guarantee it is there.
const std::string& line(const Lines& lines, std::size_t n) { return lines.at(n - 1); }

// A file that has only a colour flag names ANSI with it, and nothing without.
std::optional<Emulation> ansiIf(bool colour) { return colour ? std::optional(Emulation::Ansi) : std::nullopt; }

DropFileValues readDorinfo(const Lines& l, std::string_view fileName) {
  DropFileValues v;
  v.comPortText = portNumberText(line(l, 4));
  v.connectionText = line(l, 5);
  v.userName = line(l, 7) + " " + line(l, 8);
  v.emulation = emulationNamedBy(line(l, 10));
  v.minutesLeftText = line(l, 12);
  // DORINFO<n>.DEF is the drop file of node n.
  std::string name = files::upperCased(fileName);
  constexpr std::string_view kPrefix = "DORINFO", kSuffix = ".DEF";
  if (name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix)) {
    std::string n = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (std::all_of(n.begin(), n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      v.ownNodeNumber = n;
  }
  return v;
}

DropFileValues readDoorSys(const Lines& l, std::string_view) {
  DropFileValues v;
  v.comPortText = portNumberText(line(l, 1));
  v.connectionText = line(l, 2) + " Baud";
  v.ownNodeNumber = line(l, 4);
  v.userName = line(l, 10);
  v.minutesLeftText = line(l, 19);
  v.emulation = ansiIf(line(l, 20) == "GR" || line(l, 20) == "RIP");
  return v;
}

DropFileValues readInfoBbs(const Lines& l, std::string_view) {
  DropFileValues v;
  v.userName = line(l, 1);
  v.connectionText = line(l, 2);
  v.comPortText = line(l, 3);
  if (line(l, 5) == "TRUE") v.comPortText = "0";
  v.minutesLeftText = line(l, 7);
  v.emulation = ansiIf(line(l, 8) == "TRUE");
  return v;
}

DropFileValues readCallinfo(const Lines& l, std::string_view) {
  DropFileValues v;
  v.userName = line(l, 1);
  std::string code = std::to_string(roundedWhole(basicValue(line(l, 2))));
  static constexpr std::array<std::string_view, 4> kSpeeds = {"300 Baud", "1200 Baud", "9600 Baud", "2400 Baud"};
  if (code.size() == 1 && code[0] >= '1' && code[0] <= '4') code = kSpeeds[static_cast<std::size_t>(code[0] - '1')];
  v.connectionText = code;
  v.minutesLeftText = line(l, 5);
  v.emulation = ansiIf(line(l, 6) != "MONO");
  v.comPortText = line(l, 28) == "LOCAL" ? "0" : portNumberText(line(l, 29));
  return v;
}

DropFileValues readSfdoors(const Lines& l, std::string_view) {
  DropFileValues v;
  v.userName = line(l, 2);
  v.connectionText = line(l, 5) + " Baud";
  v.comPortText = line(l, 6);
  v.minutesLeftText = line(l, 7);
  v.emulation = ansiIf(line(l, 10) == "TRUE");
  return v;
}

DropFileValues readChainTxt(const Lines& l, std::string_view) {
  DropFileValues v;
  v.userName = line(l, 3);
  v.emulation = emulationNamedBy(line(l, 14));
  v.minutesLeftText = basicNumberText(roundedWhole(basicValue(line(l, 16))) / 60);
  v.connectionText = line(l, 20);
  v.comPortText = line(l, 21);
  return v;
}

// The first 127 bytes, positions counted from 1.
DropFileValues readPcboard(const Lines& l, std::string_view) {
  const std::string& b = line(l, 1);
  auto at = [&](std::size_t pos, std::size_t len) { return std::string_view(b).substr(pos - 1, len); };
  DropFileValues v;
  v.emulation = ansiIf(at(12, 1) == "Y");
  v.connectionText = online::withoutTrailingBlanks(at(19, 5));
  v.userName = online::withoutTrailingBlanks(at(85, 25));
  auto minutes =
      static_cast<std::int16_t>(static_cast<std::uint8_t>(b[109]) | (static_cast<std::uint8_t>(b[110]) << 8));
  v.minutesLeftText = std::to_string(minutes);
  v.comPortText = std::string(at(126, 1));
  return v;
}

// DOOR32.SYS's emulation codes: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP and 4 MaxGfx drawn as ANSI;
// any other line is ASCII.
Emulation door32Emulation(std::string_view code) {
  static constexpr std::array<Emulation, 5> kCodes = {Emulation::Ascii, Emulation::Ansi, Emulation::Avatar,
                                                      Emulation::Ansi, Emulation::Ansi};
  code = online::trimmed(code);
  if (code.size() != 1 || code[0] < '0' || code[0] > '4') return Emulation::Ascii;
  return kCodes[static_cast<std::size_t>(code[0] - '0')];
}

// The name is the handle, or the real name when the handle line is empty.
DropFileValues readDoor32(const Lines& l, std::string_view) {
  DropFileValues v;
  // Every comm type has a line (door32Line): the port only says that there is one.
  v.comPortText = "1";
  v.connectionText = line(l, 3) + " Baud";
  v.userName = online::trimmed(line(l, 7)).empty() ? line(l, 6) : line(l, 7);
  v.minutesLeftText = line(l, 9);
  v.emulation = door32Emulation(line(l, 10));
  v.ownNodeNumber = line(l, 11);
  return v;
}

// Comm type 1 is a serial line and 2 a telnet connection, both on the handle of line 2, which the
// BBS passed to the door. Type 0 says "local", but the Linux BBSes that write it (Synchronet's
// standard I/O doors, Envy) start the door on a terminal of their own that carries the caller,
// whatever line 2 says: it is the caller on standard input and output, never the SysOp's console,
// so no key typed there is a SysOp key.
std::optional<LineAddress> door32Line(const Lines& l, std::string_view path) {
  std::string_view type = online::trimmed(line(l, 1)), handle = online::trimmed(line(l, 2));
  LineAddress address;
  address.negotiator = LineAddress::Negotiator::Bbs;
  if (type == "0") {
    address.kind = LineAddress::Kind::Stdio;
    address.inFd = STDIN_FILENO;
    address.outFd = STDOUT_FILENO;
    return address;
  }
  if (type != "1" && type != "2") {
    address.kind = LineAddress::Kind::Invalid;
    address.reason = std::string(path) + ": the comm type \"" + line(l, 1) +
                     "\" on line 1 is not 0 (local), 1 (serial) or 2 (telnet)";
    return address;
  }
  std::optional<int> fd = plainNumber(handle);
  if (!fd) {
    address.kind = LineAddress::Kind::Invalid;
    address.reason =
        std::string(path) + ": the comm handle \"" + line(l, 2) + "\" on line 2 is not the number of an open handle";
    return address;
  }
  address.kind = type == "1" ? LineAddress::Kind::Handle : LineAddress::Kind::Telnet;
  address.inFd = address.outFd = *fd;
  return address;
}

struct DropFileFormat {
  std::string_view name;
  bool (*nameTest)(std::string_view upperPath);
  std::size_t lineCount;  // text lines read; 0 for a format read by bytes
  std::size_t byteCount;
  DropFileValues (*read)(const Lines& lines, std::string_view fileName);
  // The line the file names itself; null for a format that names only a port.
  std::optional<LineAddress> (*line)(const Lines& lines, std::string_view path) = nullptr;
};

// Type n is entry n - 1.
constexpr std::array<DropFileFormat, 8> kFormats = {{
    {"DORINFO1.DEF", [](std::string_view p) { return contains(p, "DORINFO"); }, 12, 0, readDorinfo},
    {"DOOR.SYS", [](std::string_view p) { return contains(p, "DOOR.SYS"); }, 20, 0, readDoorSys},
    {"INFO.BBS", [](std::string_view p) { return p.ends_with("INFO.BBS"); }, 9, 0, readInfoBbs},
    {"CALLINFO.BBS", [](std::string_view p) { return contains(p, "CALLINF"); }, 29, 0, readCallinfo},
    {"SFDOORS.DAT", [](std::string_view p) { return contains(p, "SF") && contains(p, ".DAT"); }, 11, 0, readSfdoors},
    {"CHAIN.TXT", [](std::string_view p) { return contains(p, "CHAIN.TXT"); }, 32, 0, readChainTxt},
    {"PCBOARD.SYS", [](std::string_view p) { return contains(p, "PCBOARD"); }, 0, 127, readPcboard},
    {"DOOR32.SYS", [](std::string_view p) { return contains(p, "DOOR32.SYS"); }, 11, 0, readDoor32, door32Line},
}};

std::string_view lastComponent(std::string_view path) {
  auto slash = path.find_last_of("\\/:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The formats' names, for the SysOp whose file has none of them.
std::string knownNames() {
  std::string names;
  for (std::size_t i = 0; i < kFormats.size(); ++i)
    names += std::string(i == 0 ? "" : i + 1 == kFormats.size() ? " and " : ", ") + std::string(kFormats[i].name);
  return names;
}

}  // namespace

std::string dropFilePathFromArgs(int argc, const char* const* argv) {
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) path += ' ';
    path += argv[i];
  }
  auto first = path.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : path.substr(first);
}

int dropFileType(std::string_view path) {
  // The names are tested as DOS saw them, upper-cased.
  const std::string upperPath = files::upperCased(path);
  int type = 0;
  for (std::size_t i = 0; i < kFormats.size(); ++i)
    if (kFormats[i].nameTest(upperPath)) type = static_cast<int>(i) + 1;
  return type;
}

DropFileResult readDropFile(std::string_view path) {
  DropFileResult result;
  if (!files::fileExists(path)) {
    std::string why = files::whyNoFile(path);
    why[0] = files::asciiUpper(why[0]);
    result.problem = why + ".";
    return result;
  }
  int type = dropFileType(path);
  if (type == 0) {
    result.status = DropFileResult::Status::UnknownName;
    result.problem = "The file is there, but no drop file has its name: the door reads " + knownNames() + ".";
    return result;
  }
  try {
    files::TextReader reader(path);
    return readDropFileFrom(reader, type, path);
  } catch (const files::DosError& e) {
    result.type = type;
    result.status = DropFileResult::Status::Unreadable;
    result.problem = std::string(path) + " could not be read (" + e.what() + ")";
    return result;
  }
}

DropFileResult readDropFileFrom(files::TextReader& reader, int type, std::string_view shownPath) {
  const DropFileFormat& format = kFormats.at(static_cast<std::size_t>(type - 1));
  DropFileResult result;
  result.type = type;
  result.status = DropFileResult::Status::Unreadable;
  std::string path(shownPath);
  Lines lines;
  if (format.byteCount > 0) {
    try {
      lines.push_back(reader.readBytes(format.byteCount));
    } catch (const files::DosError& e) {
      if (e.code() != files::err::kPastEnd) throw;
      result.problem =
          path + " is shorter than the " + std::to_string(format.byteCount) + " bytes of " + std::string(format.name);
      return result;
    }
  } else {
    while (lines.size() < format.lineCount && !reader.atEnd()) lines.push_back(reader.readLine());
    if (lines.size() < format.lineCount) {
      result.problem = path + " ends after " + std::to_string(lines.size()) + " of the " +
                       std::to_string(format.lineCount) + " lines of " + std::string(format.name);
      return result;
    }
  }
  result.values = format.read(lines, lastComponent(shownPath));
  if (format.line) result.line = format.line(lines, shownPath);
  result.status = DropFileResult::Status::Read;
  return result;
}

std::string portNumberText(std::string_view line) {
  line = online::trimmed(line);
  if (files::startsWithIgnoringCase(line, "COM")) line.remove_prefix(3);
  auto digits = line.find_first_not_of("0123456789");
  return std::string(line.substr(0, digits));
}

std::optional<int> ownNodeFrom(std::string_view text) {
  text = online::trimmed(text);
  if (text.empty()) return std::nullopt;
  if (text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int n = std::stoi(std::string(text));
  if (n < 1 || n > 255) return std::nullopt;
  return n;
}

}  // namespace kivot::door
