// The eight drop-file readers from small fixtures, the name tests in their order, and the ends of
// a drop file that cannot be used.
#include <gtest/gtest.h>

#include <map>

#include "door/drop_file.h"
#include "files/text_file.h"
#include "tests/files/files_test_support.h"

namespace kivot::door {
namespace {

using testing::TempDir;

constexpr Emulation kAscii = Emulation::Ascii, kAnsi = Emulation::Ansi, kAvatar = Emulation::Avatar;
constexpr std::optional<Emulation> kNone;  // the file names no emulation

// `count` lines "x<n>", with the given lines replaced, ended by CR LF.
std::string linesFile(int count, const std::map<int, std::string>& lines) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    auto it = lines.find(n);
    out += (it != lines.end() ? it->second : "x" + std::to_string(n)) + "\r\n";
  }
  return out;
}

DropFileValues readFrom(std::string_view bytes, std::string_view upperPath) {
  auto reader = files::TextReader::fromBytes(std::string(bytes), std::string(upperPath));
  DropFileResult r = readDropFileFrom(reader, dropFileType(upperPath), upperPath);
  EXPECT_EQ(r.status, DropFileResult::Status::Read) << r.problem;
  return r.values;
}

TEST(DropFileName, TestsRunInOrderAndTheLastMatchWins) {
  struct Case {
    const char* path;
    int type;
  } cases[] = {
      {"C:\\RA\\DORINFO1.DEF", 1},   {"C:\\RA\\DORINFO3.DEF", 1}, {"C:\\BBS\\DOOR.SYS", 2},
      {"C:\\DORINFO\\DOOR.SYS", 2},  {"C:\\BBS\\INFO.BBS", 3},    {"C:\\WC\\CALLINFO.BBS", 4},
      {"C:\\BBS\\SFDOORS.DAT", 5},   {"D:\\SF\\NODE1.DAT", 5},    {"C:\\WWIV\\CHAIN.TXT", 6},
      {"C:\\PCB\\PCBOARD.SYS", 7},   {"C:\\BBS\\USERS.BBS", 0},   {"", 0},
      {"/BBS/NODE3/DOOR.SYS", 2},    {"C:\\SF\\DOOR.SYS", 2},     {"C:\\INFO.BBS\\X", 0},
      {"/SBBS/NODE1/DOOR32.SYS", 8}, {"C:\\SF\\DOOR32.SYS", 8},   {"/BBS/DOOR32.SYS/DOOR.SYS", 8},
      {"/BBS/DOOR32.TXT", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dropFileType(c.path), c.type) << c.path;
}

TEST(DropFileName, CommandLineIsEverythingAfterTheProgramInTheCaseWritten) {
  // Linux paths are shown as the SysOp wrote them; the name tests ignore the case as DOS did.
  const char* one[] = {"kivot", "c:\\bbs\\door.sys"};
  EXPECT_EQ(dropFilePathFromArgs(2, one), "c:\\bbs\\door.sys");
  EXPECT_EQ(dropFileType(dropFilePathFromArgs(2, one)), 2);
  const char* spaced[] = {"kivot", "  /tmp/Node 3/door32.sys", "x"};
  EXPECT_EQ(dropFilePathFromArgs(3, spaced), "/tmp/Node 3/door32.sys x");
  const char* door32[] = {"kivot", "/tmp/Node3/door32.sys"};
  EXPECT_EQ(dropFileType(dropFilePathFromArgs(2, door32)), 8);
  const char* blanks[] = {"kivot", "   "};
  EXPECT_EQ(dropFilePathFromArgs(2, blanks), "");
  const char* none[] = {"kivot"};
  EXPECT_EQ(dropFilePathFromArgs(1, none), "");
}

TEST(DropFileReaders, DorinfoTakesItsNodeFromItsName) {
  std::string file =
      linesFile(12, {{4, "COM2"}, {5, "9600 BAUD,N,8,1"}, {7, "JOHN"}, {8, "SMITH"}, {10, "2"}, {12, "45"}});
  DropFileValues v = readFrom(file, "C:\\RA\\DORINFO1.DEF");
  EXPECT_EQ(v, (DropFileValues{"JOHN SMITH", "9600 BAUD,N,8,1", "2", kAvatar, "45", "1"}));
  EXPECT_EQ(readFrom(file, "C:\\RA\\DORINFO12.DEF").ownNodeNumber, "12");
  EXPECT_EQ(readFrom(file, "C:\\DORINFO\\INFO.DEF").ownNodeNumber, "");
  EXPECT_EQ(readFrom(linesFile(12, {{4, "COM0"}}), "C:\\DORINFO1.DEF").comPortText, "0");
}

TEST(DropFileReaders, DoorSys) {
  std::string file = linesFile(20, {{1, "COM2:"}, {2, "19200"}, {4, "3"}, {10, "JOHN DOE"}, {19, "42"}, {20, "GR"}});
  EXPECT_EQ(readFrom(file, "C:\\BBS\\DOOR.SYS"), (DropFileValues{"JOHN DOE", "19200 Baud", "2", kAnsi, "42", "3"}));
  struct Case {
    const char* line1;
    const char* line20;
    const char* port;
    std::optional<Emulation> emulation;
  } cases[] = {
      {"COM0:", "NG", "0", kNone},
      {"COM1:", "RIP", "1", kAnsi},
      {"COM", "GR", "", kAnsi},
      {"COM4:", "gr", "4", kNone},
  };
  for (const Case& c : cases) {
    DropFileValues v = readFrom(linesFile(20, {{1, c.line1}, {20, c.line20}}), "DOOR.SYS");
    EXPECT_EQ(v.comPortText, c.port) << c.line1;
    EXPECT_EQ(v.emulation, c.emulation) << c.line20;
  }
}

TEST(DropFileReaders, WholePortNumbers) {
  struct Case {
    const char* line;
    const char* port;
  } cases[] = {
      {"COM1:", "1"}, {"COM9:", "9"},  {"COM12:", "12"}, {"COM0:", "0"},     {"COM", ""},   {"COM255", "255"},
      {"com3:", "3"}, {" COM4 ", "4"}, {"7", "7"},       {"COM1,2400", "1"}, {"LOCAL", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(portNumberText(c.line), c.port) << c.line;
  // Each reader that names the port in a line of its own takes the whole number.
  EXPECT_EQ(readFrom(linesFile(20, {{1, "COM12:"}}), "DOOR.SYS").comPortText, "12");
  EXPECT_EQ(readFrom(linesFile(12, {{4, "COM12"}}), "DORINFO1.DEF").comPortText, "12");
  EXPECT_EQ(readFrom(linesFile(29, {{29, "COM12"}}), "CALLINFO.BBS").comPortText, "12");
  EXPECT_EQ(readFrom(linesFile(9, {{3, "12"}}), "INFO.BBS").comPortText, "12");
  EXPECT_EQ(readFrom(linesFile(11, {{6, "12"}}), "SFDOORS.DAT").comPortText, "12");
  EXPECT_EQ(readFrom(linesFile(32, {{21, "12"}}), "CHAIN.TXT").comPortText, "12");
}

// The eleven lines: comm type, handle, baud, BBS, user record, real name, handle, security,
// minutes, emulation, node.
std::string door32(const std::string& type, const std::string& handle, const std::string& alias = "Jo",
                   const std::string& emulation = "1") {
  return linesFile(11, {{1, type},
                        {2, handle},
                        {3, "115200"},
                        {4, "Test BBS"},
                        {5, "42"},
                        {6, "JOHN DOE"},
                        {7, alias},
                        {8, "100"},
                        {9, "45"},
                        {10, emulation},
                        {11, "3"}});
}

TEST(DropFileReaders, Door32Values) {
  EXPECT_EQ(readFrom(door32("2", "7"), "/SBBS/NODE3/DOOR32.SYS"),
            (DropFileValues{"Jo", "115200 Baud", "1", kAnsi, "45", "3"}));
  // The handle names the caller; without one, the real name does.
  EXPECT_EQ(readFrom(door32("2", "7", ""), "DOOR32.SYS").userName, "JOHN DOE");
  EXPECT_EQ(readFrom(door32("2", "7", "   "), "DOOR32.SYS").userName, "JOHN DOE");
  struct Case {
    const char* code;
    Emulation emulation;
  } cases[] = {{"0", kAscii},    {"1", kAnsi},  {"2", kAvatar}, {"3", kAnsi}, {"4", kAnsi},
               {" 2 ", kAvatar}, {"5", kAscii}, {"", kAscii},   {"x", kAscii}};
  for (const Case& c : cases)
    EXPECT_EQ(readFrom(door32("1", "3", "Jo", c.code), "DOOR32.SYS").emulation, c.emulation) << c.code;
  // Lines beyond the eleventh are the BBS's own.
  EXPECT_EQ(readFrom(door32("2", "7") + "extra\r\nlines\r\n", "DOOR32.SYS").userName, "Jo");
}

TEST(DropFileReaders, Door32NamesTheLineItself) {
  using Kind = LineAddress::Kind;
  struct Case {
    const char* type;
    const char* handle;
    const char* port;
    std::optional<Kind> kind;
    int fd;
  } cases[] = {
      // "Local" is the caller on standard input and output, whatever line 2 says.
      {"0", "0", "1", Kind::Stdio, 0},     {"0", "junk", "1", Kind::Stdio, 0}, {"0", "21", "1", Kind::Stdio, 0},
      {"1", "5", "1", Kind::Handle, 5},    {"2", "3", "1", Kind::Telnet, 3},   {" 2 ", " 12 ", "1", Kind::Telnet, 12},
      {"2", "-1", "1", Kind::Invalid, -1}, {"2", "", "1", Kind::Invalid, -1},  {"1", "3a", "1", Kind::Invalid, -1},
      {"3", "3", "1", Kind::Invalid, -1},  {"", "3", "1", Kind::Invalid, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.handle);
    auto reader = files::TextReader::fromBytes(door32(c.type, c.handle), "/BBS/DOOR32.SYS");
    DropFileResult r = readDropFileFrom(reader, 8, "/BBS/DOOR32.SYS");
    ASSERT_EQ(r.status, DropFileResult::Status::Read) << r.problem;
    EXPECT_EQ(r.values.comPortText, c.port);
    ASSERT_EQ(r.line.has_value(), c.kind.has_value());
    if (!r.line) continue;
    EXPECT_EQ(r.line->kind, *c.kind);
    EXPECT_EQ(r.line->inFd, c.fd);
    EXPECT_EQ(r.line->outFd, *c.kind == Kind::Stdio ? 1 : c.fd);
    if (r.line->kind != Kind::Invalid) {
      EXPECT_EQ(r.line->negotiator, LineAddress::Negotiator::Bbs);  // the BBS's connection: no offers
    }
    if (r.line->kind == Kind::Invalid) {
      EXPECT_EQ(r.line->reason.find("/BBS/DOOR32.SYS: the comm "), 0u) << r.line->reason;
    }
  }
  // The other formats name only a port.
  auto reader = files::TextReader::fromBytes(linesFile(20, {{1, "COM1:"}}), "DOOR.SYS");
  EXPECT_FALSE(readDropFileFrom(reader, 2, "DOOR.SYS").line);
}

TEST(DropFileReaders, InfoBbs) {
  std::string file = linesFile(9, {{1, "Jane Roe"}, {2, "2400 Baud"}, {3, "2"}, {5, "FALSE"}, {7, "30"}, {8, "TRUE"}});
  EXPECT_EQ(readFrom(file, "C:\\INFO.BBS"), (DropFileValues{"Jane Roe", "2400 Baud", "2", kAnsi, "30", ""}));
  EXPECT_EQ(readFrom(linesFile(9, {{3, "2"}, {5, "TRUE"}}), "C:\\INFO.BBS").comPortText, "0");
}

TEST(DropFileReaders, CallinfoSpeedCodesAndLocal) {
  struct Case {
    const char* code;
    const char* connection;
  } cases[] = {{"1", "300 Baud"},    {"2", "1200 Baud"},   {"3", "9600 Baud"}, {"4", "2400 Baud"}, {"5", "5"},
               {"3.6", "2400 Baud"}, {"2.5", "1200 Baud"}, {"abc", "0"},       {" 14400", "14400"}};
  for (const Case& c : cases)
    EXPECT_EQ(readFrom(linesFile(29, {{2, c.code}}), "C:\\WC\\CALLINFO.BBS").connectionText, c.connection) << c.code;
  std::string file = linesFile(29, {{1, "Ann Lee"}, {2, "4"}, {5, "50"}, {6, "MONO"}, {28, "REMOTE"}, {29, "COM3"}});
  EXPECT_EQ(readFrom(file, "C:\\WC\\CALLINFO.BBS"), (DropFileValues{"Ann Lee", "2400 Baud", "3", kNone, "50", ""}));
  DropFileValues local = readFrom(linesFile(29, {{6, "COLOR"}, {28, "LOCAL"}, {29, "COM3"}}), "CALLINFO.BBS");
  EXPECT_EQ(local.comPortText, "0");
  EXPECT_EQ(local.emulation, kAnsi);
}

TEST(DropFileReaders, SfdoorsDat) {
  std::string file = linesFile(11, {{2, "BOB SMITH"}, {5, "2400"}, {6, "1"}, {7, "60"}, {10, "TRUE"}});
  EXPECT_EQ(readFrom(file, "C:\\BBS\\SFDOORS.DAT"), (DropFileValues{"BOB SMITH", "2400 Baud", "1", kAnsi, "60", ""}));
  EXPECT_EQ(readFrom(linesFile(11, {{10, "FALSE"}}), "D:\\SF\\NODE1.DAT").emulation, kNone);
}

TEST(DropFileReaders, ChainTxtSecondsBecomeMinutesWithABlank) {
  struct Case {
    const char* seconds;
    const char* minutes;
  } cases[] = {{"3599", " 59"}, {"2700", " 45"}, {"59", " 0"}, {"abc", " 0"}, {"-120", "-2"}, {"3599.6", " 60"}};
  for (const Case& c : cases)
    EXPECT_EQ(readFrom(linesFile(32, {{16, c.seconds}}), "CHAIN.TXT").minutesLeftText, c.minutes) << c.seconds;
  std::string file = linesFile(32, {{3, "SYSOP"}, {14, "1"}, {16, "600"}, {20, "14400"}, {21, "2"}});
  EXPECT_EQ(readFrom(file, "C:\\WWIV\\CHAIN.TXT"), (DropFileValues{"SYSOP", "14400", "2", kAnsi, " 10", ""}));
}

TEST(DropFileReaders, PcboardByBytePositions) {
  std::string bytes(127, ' ');
  auto put = [&](std::size_t pos, std::string_view s) { bytes.replace(pos - 1, s.size(), s); };
  put(12, "Y");
  put(19, "2400");
  put(85, "JOHN Q PUBLIC");
  bytes[109] = 44;
  bytes[110] = 1;
  put(126, "2");
  EXPECT_EQ(readFrom(bytes, "C:\\PCB\\PCBOARD.SYS"), (DropFileValues{"JOHN Q PUBLIC", "2400", "2", kAnsi, "300", ""}));
  bytes[11] = 'N';
  EXPECT_EQ(readFrom(bytes + "more", "PCBOARD.SYS").emulation, kNone);
}

TEST(DropFileReaders, TooShortNamesTheFileAndWhatIsMissing) {
  struct Case {
    const char* path;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"C:\\BBS\\DOOR.SYS", linesFile(19, {}), "C:\\BBS\\DOOR.SYS ends after 19 of the 20 lines of DOOR.SYS"},
      {"C:\\BBS\\DOOR.SYS", "", "C:\\BBS\\DOOR.SYS ends after 0 of the 20 lines of DOOR.SYS"},
      {"CHAIN.TXT", linesFile(31, {}), "CHAIN.TXT ends after 31 of the 32 lines of CHAIN.TXT"},
      {"PCBOARD.SYS", std::string(126, ' '), "PCBOARD.SYS is shorter than the 127 bytes of PCBOARD.SYS"},
      {"/BBS/DOOR32.SYS", linesFile(10, {}), "/BBS/DOOR32.SYS ends after 10 of the 11 lines of DOOR32.SYS"},
  };
  for (const Case& c : cases) {
    auto reader = files::TextReader::fromBytes(c.bytes, c.path);
    DropFileResult r = readDropFileFrom(reader, dropFileType(c.path), c.path);
    EXPECT_EQ(r.status, DropFileResult::Status::Unreadable);
    EXPECT_EQ(r.problem, c.problem);
  }
}

TEST(DropFileReaders, LastLineWithoutLineEndStillCounts) {
  std::string file = linesFile(20, {{10, "JOHN"}});
  file.resize(file.size() - 2);
  EXPECT_EQ(readFrom(file, "DOOR.SYS").userName, "JOHN");
}

TEST(DropFile, FoundThroughDosPathsOrNotFound) {
  TempDir dir;
  dir.write("node3/door.sys", linesFile(20, {{1, "COM0:"}, {10, "mARY-jANE sMITH"}}));
  std::string path = dir.path() + "/NODE3/DOOR.SYS";
  DropFileResult r = readDropFile(path);
  ASSERT_EQ(r.status, DropFileResult::Status::Read) << r.problem;
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.values.userName, "mARY-jANE sMITH");
  // What is there instead is told apart.
  dir.write("users.bbs", "x\r\n");
  dir.mkdir("chain.txt");
  const struct {
    const char* name;
    DropFileResult::Status status;
    std::string_view problem;
  } absent[] = {
      {"/NODE4/DOOR.SYS", DropFileResult::Status::NotFound, "Its directory does not exist."},
      {"/NODE3/DOOR32.SYS", DropFileResult::Status::NotFound, "There is no such file."},
      {"/CHAIN.TXT", DropFileResult::Status::NotFound, "It is a directory."},
      {"/USERS.BBS", DropFileResult::Status::UnknownName, "The file is there, but no drop file has its name: "},
  };
  for (const auto& a : absent) {
    DropFileResult missing = readDropFile(dir.path() + a.name);
    EXPECT_EQ(missing.status, a.status) << a.name;
    EXPECT_TRUE(missing.problem.starts_with(a.problem)) << a.name << ": " << missing.problem;
  }
  // Linux BBSes write DOOR32.SYS in lower case.
  dir.write("node1/door32.sys", door32("2", "9"));
  DropFileResult d32 = readDropFile(dir.path() + "/NODE1/DOOR32.SYS");
  ASSERT_EQ(d32.status, DropFileResult::Status::Read) << d32.problem;
  EXPECT_EQ(d32.type, 8);
  ASSERT_TRUE(d32.line);
  EXPECT_EQ(d32.line->inFd, 9);
}

TEST(DropFile, OwnNodeOnlyWhenItNamesANode) {
  struct Case {
    const char* text;
    std::optional<int> node;
  } cases[] = {{"3", 3},
               {" 12 ", 12},
               {"007", 7},
               {"255", 255},
               {"0", std::nullopt},
               {"256", std::nullopt},
               {"", std::nullopt},
               {"-1", std::nullopt},
               {"3a", std::nullopt},
               {"../1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ownNodeFrom(c.text), c.node) << c.text;
}

}  // namespace
}  // namespace kivot::door
