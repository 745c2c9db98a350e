#include "door/drop_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/letter_case.h"
#include "files/text_file.h"
#include "formats/number_text.h"
#include "online/text_rules.h"

namespace kivot::door {

namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the door takes from one line (or, in PCBOARD.SYS, one run of bytes) into the values.
using Take = void (*)(DropFileValues& values, std::string_view text);

// A line of a text drop file that the door reads: its number (from 1), what the format calls it,
// and what the door takes from it. A format's lines are taken in the order of its table, so a
// later line may complete or overrule what an earlier one gave.
struct NamedLine {
  std::size_t number;
  std::string_view name;
  Take take;
};

// The same for a drop file of fixed byte positions: where the field starts (from 1), how long it is.
struct NamedBytes {
  std::size_t position;
  std::size_t length;
  std::string_view name;
  Take take;
};

// The line as it is into one of the texts.
template <std::string DropFileValues::*field>
void asIs(DropFileValues& v, std::string_view text) {
  v.*field = std::string(text);
}
void portOf(DropFileValues& v, std::string_view text) { v.comPortText = portNumberText(text); }
void baudOf(DropFileValues& v, std::string_view text) { v.connectionText = std::string(text) + " Baud"; }
void emulationCode(DropFileValues& v, std::string_view text) { v.emulation = emulationNamedBy(text); }
// A file that has only a colour flag names ANSI with it, and nothing without.
template <bool (*colour)(std::string_view)>
void ansiIf(DropFileValues& v, std::string_view text) {
  v.emulation = colour(text) ? std::optional(Emulation::Ansi) : std::nullopt;
}
bool isTrue(std::string_view text) { return text == "TRUE"; }
bool isGraphics(std::string_view text) { return text == "GR" || text == "RIP"; }
bool isColour(std::string_view text) { return text != "MONO"; }
bool isYes(std::string_view text) { return text == "Y"; }
// A local log-on: the port is 0 whatever the COM port line said.
void localIf(DropFileValues& v, std::string_view text, std::string_view local) {
  if (text == local) v.comPortText = "0";
}

// DORINFO<n>.DEF (RBBS-PC, QuickBBS, RemoteAccess); DORINFO<n>.DEF is the drop file of node n.
constexpr NamedLine kDorinfo[] = {
    {4, "COM port (COM0: local)", portOf},
    {5, "baud rate, parity, data and stop bits", asIs<&DropFileValues::connectionText>},
    {7, "caller's first name", asIs<&DropFileValues::userName>},
    {8, "caller's last name", [](DropFileValues& v, std::string_view text) { v.userName += " " + std::string(text); }},
    {10, "graphics (0 plain, 1 ANSI, 2 AVATAR)", emulationCode},
    {12, "minutes left", asIs<&DropFileValues::minutesLeftText>},
};

void dorinfoNode(DropFileValues& v, std::string_view fileName) {
  std::string name = files::upperCased(fileName);
  constexpr std::string_view kPrefix = "DORINFO", kSuffix = ".DEF";
  if (name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix)) {
    std::string n = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (allDigits(n)) v.ownNodeNumber = n;
  }
}

// DOOR.SYS, the common drop file of many BBSes.
constexpr NamedLine kDoorSys[] = {
    {1, "COM port (COM0: local)", portOf},
    {2, "baud rate", baudOf},
    {4, "node number", asIs<&DropFileValues::ownNodeNumber>},
    {10, "caller's full name", asIs<&DropFileValues::userName>},
    {19, "minutes left", asIs<&DropFileValues::minutesLeftText>},
    {20, "graphics mode (GR, RIP, NG or 7E)", ansiIf<isGraphics>},
};

constexpr NamedLine kInfoBbs[] = {
    {1, "caller's name", asIs<&DropFileValues::userName>},
    {2, "connection, \"2400 Baud\"", asIs<&DropFileValues::connectionText>},
    {3, "COM port", asIs<&DropFileValues::comPortText>},
    {5, "local log-on (TRUE, FALSE)", [](DropFileValues& v, std::string_view text) { localIf(v, text, "TRUE"); }},
    {7, "minutes left", asIs<&DropFileValues::minutesLeftText>},
    {8, "ANSI (TRUE, FALSE)", ansiIf<isTrue>},
};

// CALLINFO.BBS (Wildcat!).
constexpr NamedLine kCallinfo[] = {
    {1, "caller's name", asIs<&DropFileValues::userName>},
    {2, "speed code (1 300, 2 1200, 3 9600, 4 2400) or the rate",
     [](DropFileValues& v, std::string_view text) {
       std::string code = std::to_string(roundedWhole(basicValue(text)));
       static constexpr std::array<std::string_view, 4> kSpeeds = {"300 Baud", "1200 Baud", "9600 Baud", "2400 Baud"};
       if (code.size() == 1 && code[0] >= '1' && code[0] <= '4')
         code = kSpeeds[static_cast<std::size_t>(code[0] - '1')];
       v.connectionText = code;
     }},
    {5, "minutes left", asIs<&DropFileValues::minutesLeftText>},
    {6, "COLOR or MONO", ansiIf<isColour>},
    {29, "COM port", portOf},  // taken before line 28, which overrules it for a local log-on
    {28, "LOCAL or REMOTE", [](DropFileValues& v, std::string_view text) { localIf(v, text, "LOCAL"); }},
};

// SFDOORS.DAT (Spitfire).
constexpr NamedLine kSfdoors[] = {
    {2, "caller's name", asIs<&DropFileValues::userName>},
    {5, "baud rate", baudOf},
    {6, "COM port", asIs<&DropFileValues::comPortText>},
    {7, "minutes left", asIs<&DropFileValues::minutesLeftText>},
    {10, "ANSI (TRUE, FALSE)", ansiIf<isTrue>},
};

// CHAIN.TXT (WWIV).
constexpr NamedLine kChainTxt[] = {
    {3, "caller's real name", asIs<&DropFileValues::userName>},
    {14, "ANSI (1, 0)", emulationCode},
    {16, "seconds left",
     [](DropFileValues& v, std::string_view text) {
       v.minutesLeftText = basicNumberText(roundedWhole(basicValue(text)) / 60);
     }},
    {20, "baud rate", asIs<&DropFileValues::connectionText>},
    {21, "COM port", asIs<&DropFileValues::comPortText>},
};

// PCBOARD.SYS: its first 127 bytes, positions counted from 1.
constexpr NamedBytes kPcboard[] = {
    {12, 1, "graphics (Y: ANSI)", ansiIf<isYes>},
    {19, 5, "connect speed",
     [](DropFileValues& v, std::string_view text) { v.connectionText = online::withoutTrailingBlanks(text); }},
    {85, 25, "caller's name",
     [](DropFileValues& v, std::string_view text) { v.userName = online::withoutTrailingBlanks(text); }},
    {110, 2, "minutes left (a 16-bit number, low byte first)",
     [](DropFileValues& v, std::string_view text) {
       auto minutes =
           static_cast<std::int16_t>(static_cast<std::uint8_t>(text[0]) | (static_cast<std::uint8_t>(text[1]) << 8));
       v.minutesLeftText = std::to_string(minutes);
     }},
    {126, 1, "COM port (0: local)", asIs<&DropFileValues::comPortText>},
};

// DOOR32.SYS's emulation codes: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP and 4 MaxGfx drawn as ANSI;
// any other line is ASCII.
void door32Emulation(DropFileValues& v, std::string_view code) {
  static constexpr std::array<Emulation, 5> kCodes = {Emulation::Ascii, Emulation::Ansi, Emulation::Avatar,
                                                      Emulation::Ansi, Emulation::Ansi};
  code = online::trimmed(code);
  v.emulation = code.size() != 1 || code[0] < '0' || code[0] > '4' ? Emulation::Ascii
                                                                   : kCodes[static_cast<std::size_t>(code[0] - '0')];
}

// DOOR32.SYS's lines that name the caller's line (door32Line).
constexpr std::size_t kCommTypeLine = 1, kCommHandleLine = 2;

// DOOR32.SYS; lines beyond the eleventh are the BBS's own.
constexpr NamedLine kDoor32[] = {
    // Every comm type has a line (door32Line): the port only says that there is one.
    {kCommTypeLine, "comm type (0 local, 1 serial, 2 telnet)",
     [](DropFileValues& v, std::string_view) { v.comPortText = "1"; }},
    {3, "baud rate", baudOf},
    {6, "caller's real name", asIs<&DropFileValues::userName>},
    // The name is the handle, or the real name when the handle line is empty.
    {7, "caller's handle",
     [](DropFileValues& v, std::string_view text) {
       if (!online::trimmed(text).empty()) v.userName = std::string(text);
     }},
    {9, "minutes left", asIs<&DropFileValues::minutesLeftText>},
    {10, "emulation (0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 MaxGfx)", door32Emulation},
    {11, "node number", asIs<&DropFileValues::ownNodeNumber>},
};

using Lines = std::vector<std::string>;

// Comm type 1 is a serial line and 2 a telnet connection, both on the handle of line 2, which the
// BBS passed to the door. Type 0 says "local", but the Linux BBSes that write it (Synchronet's
// standard I/O doors, Envy) start the door on a terminal of their own that carries the caller,
// whatever line 2 says: it is the caller on standard input and output, never the SysOp's console,
// so no key typed there is a SysOp key.
std::optional<LineAddress> door32Line(const Lines& l, std::string_view path) {
  const std::string &typeLine = l.at(kCommTypeLine - 1), &handleLine = l.at(kCommHandleLine - 1);
  std::string_view type = online::trimmed(typeLine), handle = online::trimmed(handleLine);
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
    address.reason = std::string(path) + ": the comm type \"" + typeLine + "\" on line " +
                     std::to_string(kCommTypeLine) + " is not 0 (local), 1 (serial) or 2 (telnet)";
    return address;
  }
  std::optional<int> fd = plainNumber(handle);
  if (!fd) {
    address.kind = LineAddress::Kind::Invalid;
    address.reason = std::string(path) + ": the comm handle \"" + handleLine + "\" on line " +
                     std::to_string(kCommHandleLine) + " is not the number of an open handle";
    return address;
  }
  address.kind = type == "1" ? LineAddress::Kind::Handle : LineAddress::Kind::Telnet;
  address.inFd = address.outFd = *fd;
  return address;
}

struct DropFileFormat {
  std::string_view name;
  bool (*nameTest)(std::string_view upperPath);
  std::size_t lineCount;  // text lines the file must have; 0 for a format read by bytes
  std::size_t byteCount;
  std::span<const NamedLine> lines;
  std::span<const NamedBytes> bytes = {};
  // What the file's own name says (its last component).
  void (*fromName)(DropFileValues& values, std::string_view fileName) = nullptr;
  // The line the file names itself; null for a format that names only a port.
  std::optional<LineAddress> (*line)(const Lines& lines, std::string_view path) = nullptr;
};

// Type n is entry n - 1.
constexpr std::array<DropFileFormat, 8> kFormats = {{
    {"DORINFO1.DEF", [](std::string_view p) { return contains(p, "DORINFO"); }, 12, 0, kDorinfo, {}, dorinfoNode},
    {"DOOR.SYS", [](std::string_view p) { return contains(p, "DOOR.SYS"); }, 20, 0, kDoorSys},
    {"INFO.BBS", [](std::string_view p) { return p.ends_with("INFO.BBS"); }, 9, 0, kInfoBbs},
    {"CALLINFO.BBS", [](std::string_view p) { return contains(p, "CALLINF"); }, 29, 0, kCallinfo},
    {"SFDOORS.DAT", [](std::string_view p) { return contains(p, "SF") && contains(p, ".DAT"); }, 11, 0, kSfdoors},
    {"CHAIN.TXT", [](std::string_view p) { return contains(p, "CHAIN.TXT"); }, 32, 0, kChainTxt},
    {"PCBOARD.SYS", [](std::string_view p) { return contains(p, "PCBOARD"); }, 0, 127, {}, kPcboard},
    {"DOOR32.SYS",
     [](std::string_view p) { return contains(p, "DOOR32.SYS"); },
     11,
     0,
     kDoor32,
     {},
     nullptr,
     door32Line},
}};

// Every line a table reads is among those the file must have, every run of bytes within its bytes.
constexpr bool tablesFitTheirFiles() {
  for (const DropFileFormat& f : kFormats) {
    for (const NamedLine& l : f.lines)
      if (l.number < 1 || l.number > f.lineCount) return false;
    for (const NamedBytes& b : f.bytes)
      if (b.position < 1 || b.length < 1 || b.position - 1 + b.length > f.byteCount) return false;
  }
  return true;
}
static_assert(tablesFitTheirFiles());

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
  for (const NamedLine& l : format.lines) l.take(result.values, lines[l.number - 1]);
  for (const NamedBytes& b : format.bytes)
    b.take(result.values, std::string_view(lines.front()).substr(b.position - 1, b.length));
  if (format.fromName) format.fromName(result.values, lastComponent(shownPath));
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
