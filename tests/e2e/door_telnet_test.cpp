// The door on a telnet line: with the system's own telnet client, connected to a plain acceptor
// that hands the connection over as KIVOT_COM1=telnet:3 (no BBS negotiated anything first),
// behind a BBS whose client has agreed everything already, and on a connection a BBS passes in.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";
// IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, IAC DO SUPPRESS-GO-AHEAD, IAC WILL BINARY, IAC DO BINARY.
const std::string kOffers("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00", 15);

class DoorTelnet : public ::testing::Test, public DoorBbs {
 protected:
  DoorTelnet() {
    setNode(3, "John Doe", 38400, "Espoo", 4);
    setNode(5, "Alice Walker", 9600, "Helsinki", 4);
    setNode(6, "Bob", 14400, "Oulu", 3);
    storeConfig();
  }
  RunOptions withClient() {
    RunOptions o = door(3);
    o.caller = CallerLine::TelnetClient;
    return o;
  }
  // A command to the client itself: its escape character, the command once its prompt is there
  // (it drops what was typed ahead), and what it answers.
  static void clientCommand(Program& p, std::string_view command, std::string_view answer) {
    auto shownSince = [&p](std::size_t from, std::string_view text) {
      return p.waitUntil([&] { return p.callerBytes().find(text, from) != std::string::npos; });
    };
    const std::size_t before = p.callerBytes().size();
    p.sendCaller("\x1d");
    ASSERT_TRUE(shownSince(before, "telnet> ")) << p.caller().text();
    const std::size_t prompted = p.callerBytes().size();
    p.sendCaller(std::string(command) + "\r");
    ASSERT_TRUE(shownSince(prompted, answer)) << p.caller().text();
  }
  static bool rowIs(const Program& p, int row, std::string_view text) { return p.caller().rowText(row) == text; }
};

// The client goes into character mode without local echo: a key pages at once, and what the
// caller types is shown once, by the door. Enter arrives as a lone CR (the client sends binary).
TEST_F(DoorTelnet, ARealClientPagesWithoutEnterAndSeesEachKeyOnce) {
  Program p(withClient());
  ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
  p.sendCaller(">");
  ASSERT_TRUE(p.waitUntil([&] { return rowIs(p, 20, "(<) Reverse") && rowIs(p, 21, kPrompt); })) << p.caller().text();
  p.sendCaller("x");  // no key of the listing: the door shows nothing, nor may the client
  p.sendCaller("<");
  ASSERT_TRUE(p.waitUntil([&] { return rowIs(p, 20, "(>) Forward") && rowIs(p, 21, kPrompt); })) << p.caller().text();

  p.sendCaller("S");
  ASSERT_TRUE(p.waitCaller("Destination Node:"));
  p.sendCaller("5");
  ASSERT_TRUE(p.waitCaller("Destination Node: 5"));
  p.sendCaller("\r");
  ASSERT_TRUE(p.waitCaller("Enter A Blank Line When Done."));
  p.sendCaller("Hi there\r");
  ASSERT_TRUE(p.waitCaller(" 2 :"));
  EXPECT_TRUE(p.caller().contains(" 1 : Hi there")) << p.caller().text();
  EXPECT_FALSE(p.caller().contains("HHi")) << p.caller().text();
  EXPECT_FALSE(p.caller().contains("Destination Node: 55")) << p.caller().text();
  p.sendCaller("\r");
  ASSERT_TRUE(p.waitCaller("Send Message (Y/n):"));
  p.sendCaller("Y");
  ASSERT_TRUE(p.waitCaller("Message Sent."));
  EXPECT_NE(dir.read("SEM/NODE5.RA").find(":\r\nHi there\r\n"), std::string::npos);
  p.sendCaller("\r");
  ASSERT_TRUE(p.waitUntil([&] { return rowIs(p, 21, kPrompt); })) << p.caller().text();
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

// KIVOT_LINE=telnet:3 names the same line as KIVOT_COM1 does: the door is the telnet end and
// negotiates.
TEST_F(DoorTelnet, NamedByKivotLineARealClientPagesWithoutEnter) {
  RunOptions o = withClient();
  o.lineNamedBy = LineNamedBy::KivotLine;
  Program p(o);
  ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
  p.sendCaller(">");
  ASSERT_TRUE(p.waitUntil([&] { return rowIs(p, 20, "(<) Reverse") && rowIs(p, 21, kPrompt); })) << p.caller().text();
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

// A telnet connection that a BBS passes in (DOOR32.SYS comm type 2) was negotiated by the BBS, and
// may be no more than its relay: the door offers nothing there. It still doubles 255 and takes the
// client's commands out of what is typed, answering them.
TEST_F(DoorTelnet, OnAConnectionTheBbsPassedInTheDoorOffersNothing) {
  dir.write("HEADER.ANS", "\x1b[1;36mThe Test Board \xFF\r\n");
  Program plain(door(3));
  ASSERT_TRUE(plain.waitCaller(kPrompt)) << plain.caller().text();
  const std::string today = plain.callerBytes();
  plain.sendCaller("\r");
  EXPECT_EQ(plain.waitExit(), 0);

  RunOptions o = door(3);
  o.caller = CallerLine::Telnet;
  o.lineNamedBy = LineNamedBy::DropFile;
  dir.write("NODE3/door32.sys", "2\r\n3\r\n115200\r\nTest BBS\r\n42\r\nJOHN DOE\r\nJohnny\r\n100\r\n45\r\n1\r\n3\r\n");
  o.argv[1] = dir.file("NODE3/door32.sys");
  Program p(o);
  ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
  EXPECT_EQ(p.callerBytes(), today);
  EXPECT_EQ(p.callerTelnetCommands(), "") << "no offers";
  p.sendCallerRaw(std::string("\xFF\xFD\x18>", 4));  // DO TERMINAL-TYPE, then a key
  ASSERT_TRUE(p.waitUntil([&] { return rowIs(p, 20, "(<) Reverse") && rowIs(p, 21, kPrompt); })) << p.caller().text();
  EXPECT_EQ(p.callerTelnetCommands(), "\xFF\xFC\x18") << "refused, not typed";
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

// A client that does not send binary ends a line with CR NUL, or with CR LF when told to: either
// is one Enter. A byte left over would be taken as the answer to "Send Message (Y/n):" here.
class DoorTelnetEnter : public DoorTelnet, public ::testing::WithParamInterface<bool> {};

TEST_P(DoorTelnetEnter, IsOneKeyWhateverTheClientSendsForIt) {
  const bool crLf = GetParam();
  Program p(withClient());
  ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
  clientCommand(p, "toggle outbinary", "Negotiating network ascii mode on output.");
  if (crLf) clientCommand(p, "toggle crlf", "Will send carriage returns as telnet <CR><LF>.");

  ASSERT_TRUE(startMessageTo(p, 5));
  p.sendCaller("Hello\r");
  ASSERT_TRUE(p.waitCaller(" 2 :"));
  p.sendCaller("\r");
  ASSERT_TRUE(p.waitCaller("Send Message (Y/n):"));
  p.sendCaller("n");
  ASSERT_TRUE(p.waitCaller("Message Aborted.")) << p.caller().text();
  EXPECT_FALSE(dir.exists("SEM/NODE5.RA"));
  EXPECT_TRUE(p.caller().contains(" 1 : Hello")) << p.caller().text();
  p.sendCaller("\r");
  ASSERT_TRUE(p.waitUntil([&] { return rowIs(p, 21, kPrompt); })) << p.caller().text();
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(ClientLineEnds, DoorTelnetEnter, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return std::string(caseInfo.param ? "CrLf" : "CrNul"); });

// Behind a BBS that negotiated the session first, the client answers our offers once more (or
// not at all): the door answers none of it, and the caller gets the same screen bytes as on a line
// without telnet, only the offers in front of them.
TEST_F(DoorTelnet, BehindABbsThatNegotiatedFirstTheScreenIsTheSame) {
  dir.write("HEADER.ANS", "\x1b[1;36mThe Test Board \xFF\r\n\x1b[0;36mWho is on line\r\n");
  auto firstTwoPages = [&](Program& p) {
    EXPECT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
    p.sendCaller(">");
    EXPECT_TRUE(p.waitUntil([&] { return rowIs(p, 20, "(<) Reverse") && rowIs(p, 21, kPrompt); }));
    std::string bytes = p.callerBytes();
    p.sendCaller("\r");
    EXPECT_EQ(p.waitExit(), 0);
    return bytes;
  };
  Program plain(door(3));
  const std::string today = firstTwoPages(plain);

  for (bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "the client answers the offers again" : "the client keeps quiet");
    RunOptions o = door(3);
    o.caller = CallerLine::Telnet;
    Program p(o);
    ASSERT_TRUE(p.waitUntil([&] { return p.callerTelnetCommands().size() >= kOffers.size(); }));
    if (answers) p.sendCallerRaw(std::string("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB\x00", 15));
    EXPECT_EQ(firstTwoPages(p), today);
    EXPECT_EQ(p.callerTelnetCommands(), kOffers) << "the offers, and no second answer";
    EXPECT_EQ(p.callerBytes().find(kOffers), std::string::npos);
  }
}

}  // namespace
}  // namespace kivot::e2e
