#include "platform/keyboard/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kivot {

void PrintTo(const BiosKey& k, std::ostream* os) {
  *os << "{ch " << int(k.ch) << ", scan " << int(k.scan) << (k.alt ? ", alt}" : "}");
}

namespace {

using Keys = std::vector<BiosKey>;

// The lone-ESC rule as the SysOp knows it, written here and not taken from the decoder: an ESC
// with nothing after it for 30 ms is the Esc key.
constexpr int kGapMs = 30;

Keys drain(KeyDecoder& d, std::int64_t now) {
  Keys keys;
  while (auto k = d.next(now)) keys.push_back(*k);
  return keys;
}

BiosKey ext(std::uint8_t scan) { return {0, scan, false}; }
BiosKey alt(std::uint8_t scan) { return {0, scan, true}; }
BiosKey chr(std::uint8_t ch, std::uint8_t scan = 0) { return {ch, scan, false}; }

struct Case {
  std::string_view bytes;
  BiosKey key;
};

// clang-format off
const Case kSequences[] = {
    // xterm and VT220 cursor keys, CSI and SS3 forms, with and without modifiers
    {"\x1b[A", ext(72)}, {"\x1b[B", ext(80)}, {"\x1b[C", ext(77)}, {"\x1b[D", ext(75)},
    {"\x1bOA", ext(72)}, {"\x1bOB", ext(80)}, {"\x1bOC", ext(77)}, {"\x1bOD", ext(75)},
    {"\x1b[1;5A", ext(72)}, {"\x1b[1;2D", ext(75)}, {"\x1bO5C", ext(77)},
    {"\x1b[H", ext(71)}, {"\x1b[F", ext(79)}, {"\x1bOH", ext(71)}, {"\x1bOF", ext(79)},
    // VT220 editing keypad (also screen, tmux and the Linux console), rxvt's forms
    {"\x1b[1~", ext(71)}, {"\x1b[2~", ext(82)}, {"\x1b[3~", ext(83)}, {"\x1b[4~", ext(79)},
    {"\x1b[5~", ext(73)}, {"\x1b[6~", ext(81)}, {"\x1b[7~", ext(71)}, {"\x1b[8~", ext(79)},
    {"\x1b[3;5~", ext(83)}, {"\x1b[5^", ext(73)}, {"\x1b[6$", ext(81)},
    // function keys: SS3 and CSI P-S, VT220 numbers, the Linux console's ESC [ [
    {"\x1bOP", ext(59)}, {"\x1bOQ", ext(60)}, {"\x1bOR", ext(61)}, {"\x1bOS", ext(62)}, {"\x1b[1;2P", ext(59)},
    {"\x1b[11~", ext(59)}, {"\x1b[14~", ext(62)}, {"\x1b[15~", ext(63)}, {"\x1b[17~", ext(64)},
    {"\x1b[18~", ext(65)}, {"\x1b[19~", ext(66)}, {"\x1b[20~", ext(67)}, {"\x1b[21~", ext(68)}, {"\x1b[21;5~", ext(68)},
    {"\x1b[[A", ext(59)}, {"\x1b[[B", ext(60)}, {"\x1b[[E", ext(63)},
    {"\x1b[Z", ext(15)},           // Shift-Tab
    {"\x1b\x1b[A", ext(72)},       // Alt-Up as rxvt sends it: the Alt is ignored
    // Alt chords
    {"\x1bx", alt(45)}, {"\x1bX", alt(45)}, {"\x1br", alt(19)}, {"\x1bh", alt(35)}, {"\x1bj", alt(36)},
    {"\033c", alt(46)}, {"\x1bq", alt(16)}, {"\x1bm", alt(50)}, {"\0331", alt(120)}, {"\0339", alt(128)},
    {"\0330", alt(129)}, {"\x1b-", alt(130)}, {"\x1b=", alt(131)},
    // ordinary keys
    {"a", chr('a', 30)}, {"Z", chr('Z', 44)}, {"5", chr('5', 6)}, {"%", chr('%', 6)}, {" ", chr(' ', 57)},
    {"\r", chr(13, 28)}, {"\x7f", chr(8, 14)}, {"\x08", chr(8, 14)}, {"\t", chr(9, 15)},
    {"\x03", chr(3, 46)}, {std::string_view("\0", 1), ext(3)},  // Ctrl-C; Ctrl-@ as the BIOS gives it
    // UTF-8 to CP437
    {"é", chr(0x82)}, {"░", chr(0xB0)}, {"╔", chr(0xC9)}, {"ß", chr(0xE1)}, {"\xc2\xa0", chr(0xFF)},
};
// clang-format on

TEST(KeyDecoder, EverySequenceWholeAndSplitAtEveryPoint) {
  for (const auto& c : kSequences) {
    for (std::size_t split = 0; split < c.bytes.size(); ++split) {
      SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)) + " split at " + std::to_string(split));
      KeyDecoder d;
      d.feed(c.bytes.substr(0, split), 1000);
      EXPECT_EQ(drain(d, 1000 + kGapMs - 1), Keys{}) << "decided before the rest came";
      d.feed(c.bytes.substr(split), 1000 + kGapMs - 1);  // the rest just inside the gap
      EXPECT_EQ(drain(d, 1000 + kGapMs - 1), Keys{c.key});
      EXPECT_EQ(d.msUntilDecision(5000), -1);
    }
  }
}

TEST(KeyDecoder, LoneEscIsDecidedExactlyAtTheGap) {
  KeyDecoder d;
  d.feed("\x1b", 100);
  EXPECT_EQ(d.msUntilDecision(100), kGapMs);
  EXPECT_EQ(d.next(100 + kGapMs - 1), std::nullopt);
  EXPECT_EQ(d.msUntilDecision(100 + kGapMs - 1), 1);
  EXPECT_EQ(d.next(100 + kGapMs), chr(27, 1));
  EXPECT_EQ(d.msUntilDecision(100 + kGapMs), -1);
}

TEST(KeyDecoder, WhatFollowsEscDecidesByTheGap) {
  struct Gap {
    std::string_view first;
    int delayMs;
    std::string_view then;
    Keys keys;
  } cases[] = {
      {"\x1b", kGapMs - 1, "x", {alt(45)}},
      {"\x1b", kGapMs, "x", {chr(27, 1), chr('x', 45)}},
      {"\x1b", 0, "!", {chr(27, 1), chr('!', 2)}},        // not an Alt key: ESC, then the key
      {"\x1b", 0, "\x1b", {chr(27, 1), chr(27, 1)}},      // two presses of ESC
      {"\x1b[", kGapMs, "", {chr(27, 1), chr('[', 26)}},  // ESC and [ typed, no sequence
      {"\x1bO", kGapMs, "", {alt(24)}},                   // Alt-O, not the start of SS3
      {"\x1bO", 0, "x", {alt(24), chr('x', 45)}},
      {"\x1b[1;", kGapMs, "5A", {chr(27, 1), chr('[', 26), chr('1', 2), chr(';', 39), chr('5', 6), chr('A', 30)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.first) + "|" + std::string(c.then)));
    KeyDecoder d;
    d.feed(c.first, 0);
    d.feed(c.then, c.delayMs);
    EXPECT_EQ(drain(d, c.delayMs + 2 * kGapMs), c.keys);
    EXPECT_EQ(d.msUntilDecision(c.delayMs + 2 * kGapMs), -1);
  }
}

TEST(KeyDecoder, GarbageIsDroppedAndNeverBlocksLaterKeys) {
  struct Garbage {
    std::string_view bytes;
    Keys keysBefore;
  } cases[] = {
      {"\x1b[200~", {}},            // bracketed paste marks
      {"\x1b[?1;2c", {}},           // a terminal's answer to a query
      {"\x1b[1 q", {}},             // intermediates: not a key
      {"\x1b[99~", {}},             // unknown number
      {"\x1b[[1", {chr('1', 2)}},   // no Linux function key
      {"\x1b[1\r", {chr(13, 28)}},  // broken off by a control: that still counts
      {"\xff\xfe\x80", {}},         // never UTF-8
      {"\xc3(", {chr('(', 10)}},    // bad continuation
      {"\xe2\x82", {}},             // a character that never ended
      {"\xe0\x80\x80", {}},         // overlong
      {"\xed\xa0\x80", {}},         // surrogate
      {"€☺", {}},                   // no CP437 form (the glyphs of control codes are not keys)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder d;
    d.feed(c.bytes, 0);
    d.feed("z", kGapMs * 2);
    Keys expected = c.keysBefore;
    expected.push_back(chr('z', 44));
    EXPECT_EQ(drain(d, kGapMs * 4), expected);
    EXPECT_EQ(d.msUntilDecision(kGapMs * 4), -1);
  }
}

TEST(KeyDecoder, EndlessSequenceIsCutAtTheLimit) {
  KeyDecoder d;
  d.feed("\x1b[" + std::string(200, '1'), 0);
  Keys keys = drain(d, 0);
  EXPECT_FALSE(keys.empty());  // the excess came out as digits
  d.feed("A", 0);
  EXPECT_EQ(drain(d, 0).back(), chr('A', 30));
  EXPECT_EQ(d.msUntilDecision(0), -1);
}

TEST(KeyDecoder, KeysComeOutInOrderAcrossChunks) {
  KeyDecoder d;
  d.feed("ab\x1b[", 0);
  d.feed("Ac\x1b", 5);
  d.feed("x\x7f", 10);
  EXPECT_EQ(drain(d, 10), (Keys{chr('a', 30), chr('b', 48), ext(72), chr('c', 46), alt(45), chr(8, 14)}));
}

}  // namespace
}  // namespace kivot
