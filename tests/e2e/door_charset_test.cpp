// Callers on CP437 and UTF-8 terminals on one BBS: each sees the box of the header, the other's
// accented name and the other's message as it was meant, and the files keep CP437. With `auto`
// the door asks the caller's terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "tests/e2e/door_bbs.h"
#include "tests/e2e/driver_e2e.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";

class DoorCharset : public ::testing::Test, public DoorBbs {
 protected:
  DoorCharset() {
    dir.write("HEADER.ANS", "\x1b[1;36m\xc9\xcd\xcd\xcd\xbb The Test Board\r\n");
    setNode(3, "J\x94rgen H\x84m\x84l\x84inen", 38400, "\x8eht\x84ri", 4);  // Jörgen Hämäläinen, Ähtäri
    setNode(5,
            "\x8f"
            "sa \x99"
            "berg",
            9600, "Malm\x94", 4);  // Åsa Öberg, Malmö
    storeConfig();
  }

  RunOptions caller(int node, const std::string& dropName, CallerCharset charset, std::string_view setting) {
    RunOptions o = door(node, dropName);
    o.callerCharset = charset;
    o.env["KIVOT_CHARSET"] = setting;
    return o;
  }

  // The door on a pseudo-terminal line with KIVOT_CHARSET=auto, its terminal answering or not.
  RunOptions autoCaller(CallerCharset charset, bool answers, CallerLine line = CallerLine::Pty) {
    // Capitalising lowers A to Z only, so the drop file holds the small ä of the name.
    RunOptions o = caller(3, "J\x94RGEN H\x84M\x84L\x84INEN", charset, "auto");
    o.caller = line;
    o.callerAnswersCursor = answers;
    return o;
  }

  // What was sent to a node: in its message file, or already claimed by that node's door (which
  // keeps it until its caller has passed the last stop).
  std::string sentTo(int node) {
    std::string name = "SEM/NODE" + std::to_string(node) + ".RA";
    return dir.read(name) + dir.read(name + ".CLAIMED");
  }
};

TEST_F(DoorCharset, ACp437CallerAndAUtf8CallerSeeEachOtherAndTheirMessages) {
  Program three(caller(3, "J\x94RGEN H\x84M\x84L\x84INEN", CallerCharset::Cp437, "cp437"));
  Program five(caller(5,
                      "\x8fSA \x99"
                      "BERG",
                      CallerCharset::Utf8, "utf-8"));
  ASSERT_TRUE(three.waitCaller(kPrompt));
  ASSERT_TRUE(five.waitCaller(kPrompt));
  for (Program* p : {&three, &five}) {
    const VtScreen& c = p->caller();
    EXPECT_EQ(c.rowText(1), "╔═══╗ The Test Board");
    EXPECT_TRUE(c.contains("Jörgen Hämäläinen")) << c.text();
    EXPECT_TRUE(c.contains("Åsa Öberg")) << c.text();
    EXPECT_TRUE(c.contains("Ähtäri")) << c.text();
  }
  // One character is one column in both: the speed stays in its column.
  for (Program* p : {&three, &five}) {
    const VtScreen& c = p->caller();
    int row = 0;
    for (int r = 1; r <= 25; ++r)
      if (c.rowText(r).find("Jörgen") != std::string::npos) row = r;
    ASSERT_NE(row, 0);
    EXPECT_EQ(c.cell(row, 44).text + c.cell(row, 48).text, "30");
    EXPECT_EQ(c.cell(row, 51).text, "Ä");
  }
  // The UTF-8 caller got UTF-8 and no CP437 byte of a box; the CP437 caller the bytes as stored.
  EXPECT_NE(five.callerBytes().find("\xe2\x95\x94\xe2\x95\x90"), std::string::npos);
  EXPECT_EQ(five.callerBytes().find('\xcd'), std::string::npos);
  EXPECT_NE(three.callerBytes().find("\xc9\xcd\xcd\xcd\xbb"), std::string::npos);

  // Node 5 (UTF-8) writes to node 3 (CP437).
  ASSERT_TRUE(startMessageTo(five, 3));
  five.sendCaller("Hyvää päivää, Jörgen!\r\r");
  ASSERT_TRUE(five.waitCaller("Hyvää päivää, Jörgen!"));  // the echo, converted back
  ASSERT_TRUE(five.waitCaller("Send Message (Y/n):"));
  five.sendCaller("Y");
  ASSERT_TRUE(five.waitCaller("Message Sent."));
  EXPECT_NE(sentTo(3).find("Hyv\x84\x84 p\x84iv\x84\x84, J\x94rgen!\r\n"), std::string::npos);
  five.sendCaller("\r");
  ASSERT_TRUE(three.waitUntil([&] {
    return three.caller().contains("Message from \xc3\x85sa \xc3\x96"
                                   "berg on node 5:") &&
           three.caller().contains("Hyvää päivää, Jörgen!") && three.caller().contains("Press (Enter) To Continue:");
  })) << three.caller().text();
  three.sendCaller("\r");
  three.sendCaller("\r");
  ASSERT_TRUE(three.waitUntil([&] { return three.caller().rowText(21) == kPrompt; }));

  // Node 3 (CP437) answers node 5 (UTF-8).
  ASSERT_TRUE(startMessageTo(three, 5));
  three.sendCaller("Kiitos \x8fsa, n\x84kemiin\r\r");
  ASSERT_TRUE(three.waitCaller("Send Message (Y/n):"));
  three.sendCaller("Y");
  ASSERT_TRUE(three.waitCaller("Message Sent."));
  EXPECT_NE(sentTo(5).find("Kiitos \x8fsa, n\x84kemiin\r\n"), std::string::npos);
  three.sendCaller("\r");
  ASSERT_TRUE(five.waitUntil([&] {
    return five.caller().contains("Message from Jörgen Hämäläinen on node 3:") &&
           five.caller().contains("Kiitos Åsa, näkemiin") && five.caller().contains("Press (Enter) To Continue:");
  })) << five.caller().text();
  five.sendCaller("\r");
  five.sendCaller("\r");
  ASSERT_TRUE(five.waitUntil([&] { return five.caller().rowText(21) == kPrompt; }));

  three.sendCaller("\r");
  five.sendCaller("\r");
  EXPECT_EQ(three.waitExit(), 0);
  EXPECT_EQ(five.waitExit(), 0);
}

TEST_F(DoorCharset, AutoFindsAUtf8Terminal) {
  // On a pseudo-terminal, and on a telnet connection, where the answer comes through the decoder.
  for (CallerLine line : {CallerLine::Pty, CallerLine::Telnet}) {
    Program p(autoCaller(CallerCharset::Utf8, true, line));
    ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
    EXPECT_EQ(p.caller().rowText(1), "╔═══╗ The Test Board");
    EXPECT_TRUE(p.caller().contains("Åsa Öberg"));
    EXPECT_EQ(p.callerBytes().find('\xcd'), std::string::npos);
    EXPECT_FALSE(p.caller().contains("é"));  // the probe was wiped
    p.sendCaller("\r");
    EXPECT_EQ(p.waitExit(), 0);
  }
}

TEST_F(DoorCharset, AutoFindsACp437Terminal) {
  Program p(autoCaller(CallerCharset::Cp437, true));
  ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
  EXPECT_EQ(p.caller().rowText(1), "╔═══╗ The Test Board");
  EXPECT_TRUE(p.caller().contains("Åsa Öberg"));
  EXPECT_NE(p.callerBytes().find("\xc9\xcd\xcd\xcd\xbb"), std::string::npos);
  EXPECT_FALSE(p.caller().contains("├⌐"));
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(DoorCharset, ATerminalThatNeverAnswersIsCp437AndKeysTypedMeanwhileCount) {
  Program p(autoCaller(CallerCharset::Cp437, false));
  ASSERT_TRUE(p.waitCallerBytes("\x1b[6n"));
  p.sendCaller("S");  // typed while the door waits for the answer
  ASSERT_TRUE(p.waitCaller("Destination Node:")) << p.caller().text();
  EXPECT_NE(p.callerBytes().find("\xc9\xcd\xcd\xcd\xbb"), std::string::npos);
  p.sendCaller("\r");
  ASSERT_TRUE(p.waitCaller(kPrompt));
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

// The BBS ends the door by a signal while it waits for the terminal's answer: the door ends as a
// signal ends it anywhere, with 128 + the signal and the terminal put back, not killed by it.
TEST_F(DoorCharset, ASignalDuringTheProbeEndsTheDoorWith128PlusTheSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Program p(autoCaller(CallerCharset::Cp437, false));
    ASSERT_TRUE(p.waitCallerBytes("\x1b[6n"));
    kill(p.pid(), sig);
    EXPECT_EQ(p.waitExit(), 128 + sig);
    EXPECT_EQ(p.killedBy(), 0);
    EXPECT_FALSE(p.consoleInRawMode());
    EXPECT_NE(p.callerBytes().find("\r      \r"), std::string::npos) << "the probe wiped";
  }
}

// The caller hangs up while the door waits for the answer: the probe ends, and the call with it.
TEST_F(DoorCharset, ACallerWhoHangsUpDuringTheProbeEndsTheCall) {
  for (CallerLine line : {CallerLine::Socket, CallerLine::Pty}) {
    SCOPED_TRACE(line == CallerLine::Socket ? "socket" : "pseudo-terminal");
    Program p(autoCaller(CallerCharset::Cp437, false, line));
    ASSERT_TRUE(p.waitCallerBytes("\x1b[6n"));
    p.hangUpCaller();
    EXPECT_EQ(p.waitExit(), 0);
    EXPECT_TRUE(consoleShowed(p, 25, "No Carrier, Communication Lost."));
  }
}

// A terminal's answer never becomes keys: one that comes after the probe's wait, in two pieces as a
// modem delivers it, types nothing into the field the caller is in.
TEST_F(DoorCharset, ALateAnswerInPiecesTypesNothing) {
  Program p(autoCaller(CallerCharset::Cp437, false));
  ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
  p.sendCaller("S");
  ASSERT_TRUE(p.waitCaller("Destination Node:"));
  p.sendCaller("\x1b[");
  p.pump(200);  // as the pieces come apart on a modem line
  p.sendCaller("1;3R");
  p.sendCaller("5");
  ASSERT_TRUE(p.waitCaller("Destination Node: 5")) << p.caller().text();
  EXPECT_FALSE(p.caller().contains("[1;")) << p.caller().text();
  p.sendCaller("\r");
  ASSERT_TRUE(p.waitCaller("Enter A Blank Line When Done.")) << p.caller().text();
}

// A control sequence that is no cursor report, sent while the door waits for one, is no key
// either: its S does not open Send.
TEST_F(DoorCharset, AnAnswerThatIsNoReportDuringTheProbeIsNoKey) {
  Program p(autoCaller(CallerCharset::Cp437, false));
  ASSERT_TRUE(p.waitCallerBytes("\x1b[6n"));
  p.sendCaller("\x1b[1;2S");
  ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
  p.sendCaller(">");
  ASSERT_TRUE(p.waitUntil([&] { return p.caller().rowText(20) == "(<) Reverse"; })) << p.caller().text();
  EXPECT_FALSE(p.caller().contains("Destination Node:")) << p.caller().text();
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(DoorCharset, AnAvatarCallerOnUtf8GetsTheCommandsParametersAsTheyAre) {
  // Bright white on blue (9Fh), a box character, and a repeat of twenty (14h) box characters.
  dir.write("HEADER.ANS", "\x16\x01\x9f\xcd\x19\xcd\x14 Board\r\n");
  dir.mkdir("NODE3");
  dir.write("NODE3/DORINFO3.DEF", "Test Board\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJ\x94RGEN\r\n"
                                  "H\x84M\x84L\x84INEN\r\n\x8eht\x84ri\r\n2\r\n100\r\n60\r\n");
  RunOptions o = door(3);
  o.argv = {KIVOT_BIN_KIVOT, dir.file("NODE3/DORINFO3.DEF")};
  o.env["KIVOT_CHARSET"] = "utf-8";
  o.callerCharset = CallerCharset::Utf8;
  Program p(o);
  ASSERT_TRUE(p.waitCallerBytes(") To Continue:"));
  EXPECT_NE(p.callerBytes().find("\x16\x01\x9f═\x19═\x14 Board"), std::string::npos);
  EXPECT_NE(p.callerBytes().find("Jörgen Hämäläinen"), std::string::npos);
  EXPECT_EQ(p.callerBytes().find('\xcd'), std::string::npos);
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(DoorCharset, ASettingTheDoorDoesNotKnowIsRefused) {
  RunOptions o = caller(3, "JOHN DOE", CallerCharset::Cp437, "latin-1");
  o.console = false;
  Program p(o);
  EXPECT_EQ(p.waitExit(), 1);
  EXPECT_NE(p.stderrBytes().find("KIVOT_CHARSET=\"latin-1\": the charset must be cp437, utf-8 or auto"),
            std::string::npos)
      << p.stderrBytes();
  EXPECT_EQ(p.callerBytes(), "");
}

}  // namespace
}  // namespace kivot::e2e
