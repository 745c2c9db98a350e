// The caller's line in the call's charset, over the fake line: conversion both ways, the probe of
// `auto` and what the caller types while it runs.
#include "platform/comm/charset_comm.h"

#include <gtest/gtest.h>

#include <csignal>

#include <string>

#include "platform/comm/cursor_report.h"
#include "tests/fakes/fakes.h"

namespace kivot {
namespace {

constexpr std::string_view kProbe = "\r\xc3\xa9\x1b[6n";
constexpr std::string_view kWipe = "\r      \r";

struct Line {
  explicit Line(LineCharset charset, Emulation terminal = Emulation::Ansi)
      : comm(fake, LineTextSettings{charset, terminal}, clock, waiter) {}

  void open(int port = 1) {
    int status = 0;
    comm.openPort(port, status, 0, 0, 0, 0, true);
  }
  std::string keys() {
    std::string k;
    while (comm.dataWaiting()) k.push_back(static_cast<char>(comm.readChar()));
    return k;
  }

  fake::FakeClock clock;
  fake::FakeConsole console;
  fake::FakeComm fake;
  fake::FakeWaiter waiter{clock, console, fake};
  CharsetComm comm;
};

TEST(CharsetComm, Cp437PassesEveryByteAsItIs) {
  Line line(LineCharset::Cp437, Emulation::Avatar);
  line.open();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  line.comm.writeText(all);
  EXPECT_EQ(line.fake.takeSent(), all);
  line.fake.callerTypes(all);
  EXPECT_EQ(line.keys(), all);
  EXPECT_FALSE(line.comm.utf8());
}

TEST(CharsetComm, Utf8ConvertsBothWays) {
  Line line(LineCharset::Utf8);
  line.open();
  EXPECT_TRUE(line.comm.utf8());
  EXPECT_EQ(line.fake.takeSent(), "");  // nobody asked
  line.comm.writeText("\x1b[1;36m\xc9\xcd\xbb Hyv\x84\x84");
  EXPECT_EQ(line.fake.takeSent(), "\x1b[1;36m╔═╗ Hyvää");
  line.fake.callerTypes("Hyvää€\r");
  EXPECT_EQ(line.keys(), "Hyv\x84\x84?\r");
  line.comm.flushOutput();  // passed on to the line, which may gather what was written
  EXPECT_EQ(line.fake.outputFlushes, 1);
}

// What a caller types on a CP437 call: UTF-8 characters become their CP437 keys (a BBS that
// passes a UTF-8 terminal's keys through untranslated), every byte that forms none stays the CP437
// character it is, whether it came alone or with the rest, in one read or cut anywhere.
struct TypedCase {
  std::string_view typed;
  std::string_view keys;
};

const TypedCase kTypedOnCp437[] = {
    {"Gr\xc3\xbc\xc3\x9f"
     "e \xc2\xbd",
     "Gr\x81\xe1"
     "e \xab"},  // "Grüße ½" from a UTF-8 terminal
    {"Gr\x81\xe1"
     "e \xab",
     "Gr\x81\xe1"
     "e \xab"},               // the same from a CP437 terminal
    {"\xe2\x82\xac!", "?!"},  // a character CP437 lacks
    {"\xc3"
     "A",
     "\xc3"
     "A"},                             // a lead byte that nothing continues
    {"\xe2\x95x", "\xe2\x95x"},        // a character cut off
    {"\x80\xbf\xff", "\x80\xbf\xff"},  // bytes no character starts with
    {"\xc0\xaf", "\xc0\xaf"},          // an overlong form
    {"\xed\xa0\x80", "\xed\xa0\x80"},  // a surrogate
    {"\x1b[A\x84", "\x1b[A\x84"},      // a cursor key and a CP437 letter
    {"\x84\xc3", "\x84\xc3"},          // a lead byte last: taken once the hold ends
};

TEST(CharsetComm, Cp437CallsReadTypedUtf8AsUtf8AndEveryOtherByteAsCp437) {
  for (const TypedCase& c : kTypedOnCp437) {
    for (std::size_t cut = 0; cut <= c.typed.size(); ++cut) {
      Line line(LineCharset::Cp437);
      line.open();
      line.fake.callerTypes(std::string(c.typed.substr(0, cut)));
      std::string keys = line.keys();
      line.fake.callerTypes(std::string(c.typed.substr(cut)));
      keys += line.keys();
      line.clock.advanceMs(CharsetComm::kCharacterHoldMs);
      keys += line.keys();
      EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.typed) << " cut at " << cut;
    }
  }
}

TEST(CharsetComm, ACharacterBegunOnACp437CallWaitsForItsRestOnlyAWhile) {
  Line line(LineCharset::Cp437);
  line.open();
  EXPECT_EQ(line.comm.msUntilHeldInput(), -1);
  line.fake.callerTypes("\xc3");
  EXPECT_FALSE(line.comm.dataWaiting());
  EXPECT_EQ(line.comm.msUntilHeldInput(), CharsetComm::kCharacterHoldMs);  // the wait ends for it
  line.clock.advanceMs(CharsetComm::kCharacterHoldMs - 1);
  EXPECT_FALSE(line.comm.dataWaiting());
  EXPECT_EQ(line.comm.msUntilHeldInput(), 1);
  line.clock.advanceMs(1);
  EXPECT_EQ(line.keys(), "\xc3");
  EXPECT_EQ(line.comm.msUntilHeldInput(), -1);
}

TEST(CharsetComm, ASequenceCutAcrossTwoReadsIsOneKey) {
  Line line(LineCharset::Utf8);
  line.open();
  line.fake.callerTypes("a\xc3");
  EXPECT_EQ(line.keys(), "a");
  EXPECT_FALSE(line.comm.dataWaiting());
  line.fake.callerTypes("\xa4");
  EXPECT_EQ(line.keys(), "\x84");
}

TEST(CharsetComm, APurgeForgetsACharacterBegun) {
  Line line(LineCharset::Utf8);
  line.open();
  line.fake.callerTypes("\xe2\x95");
  EXPECT_FALSE(line.comm.dataWaiting());
  line.comm.flushInput();
  line.fake.callerTypes("\x90z");
  EXPECT_EQ(line.keys(), "z");
}

TEST(CharsetComm, AvatarParametersAreNeverConverted) {
  Line line(LineCharset::Utf8, Emulation::Avatar);
  line.open();
  line.comm.writeText("\x16\x01\x9f");  // bright white on blue
  line.comm.writeText("\x16\x08\x81");  // row 129: cut inside the command
  line.comm.writeText("\xc8\x84");
  EXPECT_EQ(line.fake.takeSent(), "\x16\x01\x9f\x16\x08\x81\xc8"
                                  "ä");
}

// How a terminal answers the probe, and when.
struct ProbeCase {
  std::string_view name;
  Emulation terminal;
  std::string_view answer;  // empty: none
  int answerAfterMs;
  bool asked;
  bool utf8;
};

const ProbeCase kProbeCases[] = {
    {"UTF-8 terminal", Emulation::Ansi, "\x1b[1;2R", 40, true, true},
    {"UTF-8 AVATAR terminal", Emulation::Avatar, "\x1b[25;2R", 40, true, true},
    {"CP437 terminal", Emulation::Ansi, "\x1b[1;3R", 40, true, false},
    {"an answer just in time", Emulation::Ansi, "\x1b[1;2R", 990, true, true},
    {"no answer", Emulation::Ansi, "", 0, true, false},
    {"an odd column", Emulation::Ansi, "\x1b[1;1R", 40, true, false},
    {"ASCII callers are not asked", Emulation::Ascii, "\x1b[1;2R", 40, false, false},
};

TEST(CharsetComm, AutoAsksTheTerminalWhereItsCursorIs) {
  for (const ProbeCase& c : kProbeCases) {
    Line line(LineCharset::Auto, c.terminal);
    if (!c.answer.empty()) line.waiter.after(c.answerAfterMs, [&line, &c] { line.fake.callerTypes(c.answer); });
    const std::int64_t start = line.clock.elapsedMicros();
    line.open();
    EXPECT_EQ(line.comm.utf8(), c.utf8) << c.name;
    if (c.asked) {
      EXPECT_EQ(line.fake.takeSent(), std::string(kProbe) + std::string(kWipe)) << c.name;
      EXPECT_EQ(line.fake.outputFlushes, 1) << c.name;  // the question leaves before the wait
      // It waits for the answer, and a second at most.
      const std::int64_t waited = (line.clock.elapsedMicros() - start) / 1000;
      EXPECT_LE(waited, CharsetComm::kProbeMs) << c.name;
      if (c.answer.empty()) {
        EXPECT_EQ(waited, CharsetComm::kProbeMs) << c.name;
      }
      EXPECT_EQ(line.keys(), "") << c.name;  // the answer is no key
    } else {
      EXPECT_EQ(line.fake.takeSent(), "") << c.name;
    }
  }
}

TEST(CharsetComm, LocalModeIsNotAsked) {
  Line line(LineCharset::Auto);
  line.open(0);
  EXPECT_EQ(line.fake.takeSent(), "");
  EXPECT_EQ(line.waiter.waits, 0);
}

TEST(CharsetComm, KeysTypedDuringTheProbeAreKeptInOrder) {
  Line line(LineCharset::Auto);
  // An arrow key, a UTF-8 character cut across two reads, then the answer, then more keys.
  line.waiter.after(10, [&line] { line.fake.callerTypes("x\x1b[A\xc3"); });
  line.waiter.after(20, [&line] {
    line.fake.callerTypes("\xa4\x1b[3;2R"
                          "y");
  });
  line.open();
  EXPECT_TRUE(line.comm.utf8());
  EXPECT_EQ(line.keys(), "x\x1b[A\x84y");
}

TEST(CharsetComm, KeysTypedBeforeNoAnswerStayCp437) {
  Line line(LineCharset::Auto);
  line.waiter.after(10, [&line] { line.fake.callerTypes("\x84\x1b"); });
  line.open();
  EXPECT_FALSE(line.comm.utf8());
  EXPECT_EQ(line.keys(), "\x84");
  line.clock.advanceMs(CharsetComm::kLateHoldMs);
  EXPECT_EQ(line.keys(), "\x1b");  // no answer followed: it was typed
}

// A terminal's answer cut anywhere, during the probe or after its wait (as a modem delivers it), is
// never keys; what the caller typed around it stays in order.
TEST(CharsetComm, AnAnswerCutAnywhereIsNoKey) {
  const std::string report = "\x1b[1;3R";
  for (std::size_t cut = 1; cut < report.size(); ++cut) {
    SCOPED_TRACE(cut);
    Line during(LineCharset::Auto);
    during.waiter.after(10, [&] { during.fake.callerTypes("a" + report.substr(0, cut)); });
    during.waiter.after(20, [&] { during.fake.callerTypes(report.substr(cut) + "b"); });
    during.open();
    EXPECT_EQ(during.keys(), "ab");

    Line late(LineCharset::Auto);
    late.open();
    late.fake.callerTypes("a" + report.substr(0, cut));
    EXPECT_EQ(late.keys(), "a");
    late.clock.advanceMs(CharsetComm::kLateHoldMs - 1);
    EXPECT_EQ(late.keys(), "");
    late.fake.callerTypes(report.substr(cut) + "5");
    EXPECT_EQ(late.keys(), "5");
    // The probe's wait ran out with the answer's first part already there.
    Line across(LineCharset::Auto);
    across.waiter.after(10, [&] { across.fake.callerTypes(report.substr(0, cut)); });
    across.open();
    EXPECT_EQ(across.keys(), "");
    across.fake.callerTypes(report.substr(cut) + "5");
    EXPECT_EQ(across.keys(), "5");
    EXPECT_FALSE(across.comm.utf8());
  }
}

// Any control sequence with parameters is the terminal speaking: ESC [ 1 ; 2 S during the probe
// gives no keys (its S would open Send). A cursor key, with none, is the caller's.
TEST(CharsetComm, ASequenceThatIsNoReportIsNoKeyEither) {
  Line line(LineCharset::Auto);
  line.waiter.after(10, [&line] { line.fake.callerTypes("x\x1b[1;2Sy\x1b[B"); });
  line.open();
  EXPECT_FALSE(line.comm.utf8());
  EXPECT_EQ(line.keys(), "xy\x1b[B");
}

TEST(CharsetComm, AnAnswerThatComesLateIsNoKeyEither) {
  Line line(LineCharset::Auto);
  line.open();
  EXPECT_FALSE(line.comm.utf8());
  line.fake.callerTypes("a\x1b[1;2Rb");
  EXPECT_EQ(line.keys(), "ab");
  line.fake.callerTypes("\x1b[1;2R");  // only the first one is an answer
  EXPECT_EQ(line.keys(), "\x1b[1;2R");
}

TEST(CharsetComm, ALineLostDuringTheProbeEndsIt) {
  Line line(LineCharset::Auto);
  line.waiter.after(100, [&line] { line.fake.lost = true; });
  const std::int64_t start = line.clock.elapsedMicros();
  line.open();
  EXPECT_FALSE(line.comm.utf8());
  EXPECT_LT((line.clock.elapsedMicros() - start) / 1000, CharsetComm::kProbeMs);
}

TEST(CharsetComm, AnEndAskedForByASignalEndsTheProbeAtOnce) {
  Line line(LineCharset::Auto);
  line.waiter.after(100, [&line] { line.waiter.endSignal = SIGTERM; });
  const std::int64_t start = line.clock.elapsedMicros();
  line.open();
  EXPECT_LT((line.clock.elapsedMicros() - start) / 1000, CharsetComm::kProbeMs);
  EXPECT_EQ(line.fake.takeSent(), std::string(kProbe) + std::string(kWipe));  // wiped all the same
}

TEST(CursorReportScanner, FindsTheReportAmongTypedBytes) {
  struct Case {
    std::string bytes;
    int column;  // 0: none
    std::string typed;
  };
  const Case cases[] = {
      {"\x1b[12;40R", 40, ""},
      {"ab\x1b[1;2Rcd", 2, "abcd"},
      {"\x1b[A\x1b[1;3R", 3, "\x1b[A"},
      {"\x1b\x1b[1;2R", 2, "\x1b"},
      {"\x1b[;2R", 2, ""},             // an empty row is row 1
      {"\x1b[1;R", 1, ""},             // and an empty column column 1
      {"\x1b[12345;2R", 0, ""},        // no report, but the terminal's answer all the same
      {"\x1b[1;2S\x1b[?1;2c", 0, ""},  // answers that are no report
      {"\x1b[1;2S\x1b[4;3R", 3, ""},
      {"\x1b[1;2", 0, "\x1b[1;2"},                                                      // begun, never finished: typed
      {"\x1b[1\r", 0, "\x1b[1\r"},                                                      // no sequence after all
      {"\x1b[" + std::string(40, '1') + "R", 0, "\x1b[" + std::string(40, '1') + "R"},  // too long for one
  };
  for (const Case& c : cases) {
    CursorReportScanner s;
    std::string typed;
    for (char b : c.bytes) s.push(static_cast<std::uint8_t>(b), typed);
    s.finish(typed);
    EXPECT_EQ(s.column().value_or(0), c.column) << testing::PrintToString(c.bytes);
    EXPECT_EQ(typed, c.typed) << testing::PrintToString(c.bytes);
  }
}

TEST(LineCharset, SettingsTheDoorKnows) {
  EXPECT_EQ(parseLineCharset(""), LineCharset::Cp437);
  EXPECT_EQ(parseLineCharset("cp437"), LineCharset::Cp437);
  EXPECT_EQ(parseLineCharset("CP437"), LineCharset::Cp437);
  EXPECT_EQ(parseLineCharset("utf-8"), LineCharset::Utf8);
  EXPECT_EQ(parseLineCharset("UTF8"), LineCharset::Utf8);
  EXPECT_EQ(parseLineCharset("auto"), LineCharset::Auto);
  for (std::string_view bad : {"latin1", "utf-16", "cp850", " cp437", "yes"})
    EXPECT_EQ(parseLineCharset(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kivot
