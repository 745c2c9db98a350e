#include "platform/comm/utf8_line_text.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/cp437.h"

namespace kivot {
namespace {

std::string out(Utf8LineOutput& o, std::string_view cp437) {
  std::string s;
  o.convert(cp437, s);
  return s;
}

std::string in(std::string_view utf8) {
  Utf8LineInput input;
  std::string keys;
  for (char c : utf8) input.push(static_cast<std::uint8_t>(c), keys);
  return keys;
}

TEST(Utf8LineOutput, EveryHighByteGoesOutAsTheCharacterThePcShows) {
  for (bool avatar : {false, true}) {
    Utf8LineOutput o(avatar);
    for (int b = 128; b < 256; ++b) {
      std::string expected;
      appendUtf8(expected, static_cast<std::uint8_t>(b));
      EXPECT_EQ(out(o, std::string(1, static_cast<char>(b))), expected) << b;
    }
  }
}

TEST(Utf8LineOutput, BytesBelow128PassUnchanged) {
  std::string all;
  for (int b = 0; b < 128; ++b) all.push_back(static_cast<char>(b));
  Utf8LineOutput ansi(false);
  EXPECT_EQ(out(ansi, all), all);
  Utf8LineOutput o(false);
  EXPECT_EQ(out(o, "\x1b[1;36m"
                   "\xcd\xcd"
                   "\x1b[0m Hyv\x84\x84"),
            "\x1b[1;36m══\x1b[0m Hyvää");
}

struct AvatarCase {
  std::string_view name;
  std::string_view cp437;
  std::string_view sent;
};

// Parameter bytes of ^V commands are attributes, positions and counts: never converted.
const AvatarCase kAvatarCases[] = {
    {"set attribute",
     "\x16\x01\x9f"
     "\x84",
     "\x16\x01\x9f"
     "ä"},
    {"move cursor",
     "\x16\x08\x81\xc8"
     "\xcd",
     "\x16\x08\x81\xc8"
     "═"},
    {"commands without parameters", "\x16\x02\x84\x16\x07\x84\x16\x0e\x84", "\x16\x02ä\x16\x07ä\x16\x0eä"},
    {"scroll up", "\x16\x0a\x81\x82\x83\x84\x85\x86",
     "\x16\x0a\x81\x82\x83\x84\x85"
     "å"},
    {"clear area", "\x16\x0c\x9f\x90\x91\x84",
     "\x16\x0c\x9f\x90\x91"
     "ä"},
    {"fill area shows its character", "\x16\x0d\x9f\xb0\x85\x86\x84",
     "\x16\x0d\x9f░\x85\x86"
     "ä"},
    {"repeat: its character is shown, its count is not", "\x19\xcd\x84\x84",
     "\x19═\x84"
     "ä"},
    {"repeat of a plain character", "\x19-\x90", "\x19-\x90"},
    {"pattern with its length and count", "\x16\x19\x02\xc4\xcd\x83\x84",
     "\x16\x19\x02\xc4\xcd\x83"
     "ä"},
    {"pattern of length 0 still has its count", std::string_view("\x16\x19\x00\x84\x84", 5),
     std::string_view("\x16\x19\x00\x84ä", 6)},
    {"an unknown command byte is an ordinary one", "\x16\x84", "\x16ä"},
};

TEST(Utf8LineOutput, AvatarParametersPassAsTheyAre) {
  for (const AvatarCase& c : kAvatarCases) {
    Utf8LineOutput whole(true);
    EXPECT_EQ(out(whole, c.cp437), c.sent) << c.name;
    // Cut at every point between two writes, the command resumes.
    for (std::size_t cut = 1; cut < c.cp437.size(); ++cut) {
      Utf8LineOutput split(true);
      std::string sent = out(split, c.cp437.substr(0, cut));
      sent += out(split, c.cp437.substr(cut));
      EXPECT_EQ(sent, c.sent) << c.name << " cut " << cut;
    }
  }
}

TEST(Utf8LineOutput, AnsiCallsHaveNoAvatarCommands) {
  Utf8LineOutput o(false);
  EXPECT_EQ(out(o, "\x16\x01\x9f\x19\xcd\x84"), "\x16\x01ƒ\x19═ä");
}

struct InputCase {
  std::string_view utf8;
  std::string_view keys;
};

const InputCase kInputCases[] = {
    {"abc\r", "abc\r"},
    {"Hyvää", "Hyv\x84\x84"},
    {"═╗", "\xcd\xbb"},
    {"€", "?"},  // no CP437 form
    {"😀x", "?x"},
    {"☺⌂", "??"},  // glyphs of control codes never become control keys
    {"\xc3"
     "a",
     "a"},  // cut off: dropped, the next byte starts afresh
    {"\xe2\x95"
     "\xc3\xa4",
     "\x84"},
    {"\x80\xbf"
     "a",
     "a"},  // stray continuation bytes
    {"\xc0\xaf\xff"
     "b",
     "b"},  // overlong form, a byte no UTF-8 has
    {"\xed\xa0\x80"
     "c",
     "c"},  // a surrogate
};

TEST(Utf8LineInput, EachCharacterIsOneCp437Key) {
  for (const InputCase& c : kInputCases) EXPECT_EQ(in(c.utf8), c.keys) << testing::PrintToString(c.utf8);
}

TEST(Utf8LineInput, ACharacterCutAcrossReadsIsOneKeyOnceWhole) {
  Utf8LineInput input;
  std::string keys;
  input.push(0xe2, keys);
  input.push(0x95, keys);
  EXPECT_EQ(keys, "");
  input.push(0x90, keys);
  EXPECT_EQ(keys, "\xcd");
}

TEST(Utf8LineInput, ResetForgetsACharacterBegun) {
  Utf8LineInput input;
  std::string keys;
  input.push(0xc3, keys);
  input.reset();
  input.push(0xa4, keys);  // a continuation byte on its own now
  input.push('x', keys);
  EXPECT_EQ(keys, "x");
}

}  // namespace
}  // namespace kivot
