#include <gtest/gtest.h>

#include <string>

#include "platform/comm/telnet_decoder.h"

namespace kivot {
namespace {

using namespace std::string_literals;

// Short names for the bytes of the cases.
const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE",
                  SB = "\xFA", SE = "\xF0", NOP = "\xF1", AYT = "\xF6", GA = "\xF9";
const std::string BINARY = "\x00"s, ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1F",
                  LINEMODE = "\x22";

struct DecodeCase {
  const char* name;
  std::string input;
  std::string data;     // what the door reads
  std::string replies;  // what goes back to the client
};

const DecodeCase kCases[] = {
    {"plain text", "hello", "hello", ""},
    {"doubled 255 is one data byte", "a" + IAC + IAC + "b", "a" + IAC + "b", ""},
    {"CR NUL is CR", "a\r\0b"s, "a\rb", ""},
    {"CR LF is CR", "a\r\nb", "a\rb", ""},
    {"only the byte after CR goes", "\r\0\0\r\n\n"s, "\r\0\r\n"s, ""},
    {"CR CR LF", "\r\r\n", "\r\r", ""},
    {"lone LF stays", "a\nb", "a\nb", ""},
    {"CR then other byte", "\rx", "\rx", ""},
    {"a command between CR and LF", "\r" + IAC + NOP + "\n", "\r", ""},
    {"commands are taken out", "a" + IAC + NOP + "b" + IAC + GA + IAC + AYT + "c", "abc", ""},
    {"window size offered, refused and its data dropped",
     IAC + WILL + NAWS + IAC + SB + NAWS + "\x00\x50\x00\x18"s + IAC + SE + "x", "x",
     IAC + DONT + NAWS},
    {"255 escaped inside a subnegotiation",
     IAC + SB + TTYPE + BINARY + "a" + IAC + IAC + "b" + IAC + SE + "z",
     "z", ""},
    {"subnegotiation cut short by a command", IAC + SB + NAWS + "\x00"s + IAC + WILL + TTYPE + "q",
     "q", IAC + DONT + TTYPE},
    {"echo kept on: no answer to a request for what is in force", IAC + DO + ECHO + IAC + DO + SGA,
     "", ""},
    {"echo switched off and on again", IAC + DONT + ECHO + IAC + DONT + ECHO + IAC + DO + ECHO, "",
     IAC + WONT + ECHO + IAC + WILL + ECHO},
    {"client binary kept, then dropped and taken again",
     IAC + WILL + BINARY + IAC + WONT + BINARY + IAC + WONT + BINARY + IAC + WILL + BINARY, "",
     IAC + DONT + BINARY + IAC + DO + BINARY},
    {"options we do not perform are refused", IAC + DO + LINEMODE + IAC + DO + TTYPE, "",
     IAC + WONT + LINEMODE + IAC + WONT + TTYPE},
    {"client echo is refused", IAC + WILL + ECHO, "", IAC + DONT + ECHO},
    {"switching off what is off needs no answer", IAC + WONT + NAWS + IAC + DONT + LINEMODE, "",
     ""},
    {"an option byte of 255", IAC + DO + IAC + "k", "k", IAC + WONT + IAC},
};

TEST(TelnetDecoder, DecodesWholeSplitAnywhereAndByteByByte) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      TelnetDecoder d;
      std::string data, replies;
      d.decode(c.input, data, replies);
      EXPECT_EQ(data, c.data);
      EXPECT_EQ(replies, c.replies);
    }
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
      TelnetDecoder d;
      std::string data, replies;
      d.decode(std::string_view(c.input).substr(0, cut), data, replies);
      d.decode(std::string_view(c.input).substr(cut), data, replies);
      EXPECT_EQ(data, c.data) << "cut at " << cut;
      EXPECT_EQ(replies, c.replies) << "cut at " << cut;
    }
    TelnetDecoder d;
    std::string data, replies;
    for (char ch : c.input) d.decode(std::string_view(&ch, 1), data, replies);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
  }
}

TEST(TelnetDecoder, EscapeDoublesEvery255) {
  EXPECT_EQ(TelnetDecoder::escape("a" + IAC + "!" + IAC + IAC),
            "a" + IAC + IAC + "!" + IAC + IAC + IAC + IAC);
  EXPECT_EQ(TelnetDecoder::escape("plain \r\n"), "plain \r\n");
}

TEST(TelnetDecoder, StartsInTheSessionABbsLeaves) {
  TelnetDecoder d;
  EXPECT_TRUE(d.localOption(telnet::kEcho));
  EXPECT_TRUE(d.localOption(telnet::kSuppressGoAhead));
  EXPECT_TRUE(d.localOption(telnet::kBinary));
  EXPECT_TRUE(d.remoteOption(telnet::kBinary));
  EXPECT_FALSE(d.remoteOption(telnet::kEcho));
  EXPECT_FALSE(d.remoteOption(31));
}

}  // namespace
}  // namespace kivot
