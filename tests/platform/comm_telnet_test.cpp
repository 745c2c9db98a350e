#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "platform/comm/telnet_decoder.h"

namespace kivot {
namespace {

using namespace std::string_literals;

// Short names for the bytes of the cases.
const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE", SB = "\xFA", SE = "\xF0",
                  NOP = "\xF1", AYT = "\xF6", GA = "\xF9";
const std::string BINARY = "\x00"s, ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1F", LINEMODE = "\x22";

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
    {"commands are taken out", "a" + IAC + NOP + "b" + IAC + GA + "c", "abc", ""},
    {"are you there is answered visibly, outside the data", "a" + IAC + AYT + "b", "ab",
     std::string(TelnetDecoder::kAreYouThereAnswer)},
    {"window size offered, refused and its data dropped",
     IAC + WILL + NAWS + IAC + SB + NAWS + "\x00\x50\x00\x18"s + IAC + SE + "x", "x", IAC + DONT + NAWS},
    {"255 escaped inside a subnegotiation", IAC + SB + TTYPE + BINARY + "a" + IAC + IAC + "b" + IAC + SE + "z", "z",
     ""},
    {"subnegotiation cut short by a command", IAC + SB + NAWS + "\x00"s + IAC + WILL + TTYPE + "q", "q",
     IAC + DONT + TTYPE},
    {"echo kept on: no answer to a request for what is in force", IAC + DO + ECHO + IAC + DO + SGA, "", ""},
    {"the client agrees to all our offers: nothing more to say",
     IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + SGA + IAC + DO + BINARY + IAC + WILL + BINARY, "", ""},
    {"an agreement repeated is not answered again",
     IAC + DO + ECHO + IAC + DO + ECHO + IAC + WILL + SGA + IAC + WILL + SGA, "", ""},
    {"refusals of our offers are obeyed without an answer",
     IAC + DONT + ECHO + IAC + WONT + SGA + IAC + DONT + BINARY + IAC + WONT + BINARY, "", ""},
    {"echo refused, then asked for", IAC + DONT + ECHO + IAC + DO + ECHO, "", IAC + WILL + ECHO},
    {"echo switched off and on again", IAC + DO + ECHO + IAC + DONT + ECHO + IAC + DONT + ECHO + IAC + DO + ECHO, "",
     IAC + WONT + ECHO + IAC + WILL + ECHO},
    {"client binary kept, then dropped and taken again",
     IAC + WILL + BINARY + IAC + WONT + BINARY + IAC + WONT + BINARY + IAC + WILL + BINARY, "",
     IAC + DONT + BINARY + IAC + DO + BINARY},
    {"options we do not perform are refused", IAC + DO + LINEMODE + IAC + DO + TTYPE, "",
     IAC + WONT + LINEMODE + IAC + WONT + TTYPE},
    {"client echo is refused", IAC + WILL + ECHO, "", IAC + DONT + ECHO},
    {"switching off what is off needs no answer", IAC + WONT + NAWS + IAC + DONT + LINEMODE, "", ""},
    {"an option byte of 255", IAC + DO + IAC + "k", "k", IAC + WONT + IAC},
};

// A decoder that has made its offers, as every telnet line starts.
TelnetDecoder offered() {
  TelnetDecoder d;
  std::string offers;
  d.offerSession(offers);
  return d;
}

TEST(TelnetDecoder, DecodesWholeSplitAnywhereAndByteByByte) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      TelnetDecoder d = offered();
      std::string data, replies;
      d.decode(c.input, data, replies);
      EXPECT_EQ(data, c.data);
      EXPECT_EQ(replies, c.replies);
    }
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
      TelnetDecoder d = offered();
      std::string data, replies;
      d.decode(std::string_view(c.input).substr(0, cut), data, replies);
      d.decode(std::string_view(c.input).substr(cut), data, replies);
      EXPECT_EQ(data, c.data) << "cut at " << cut;
      EXPECT_EQ(replies, c.replies) << "cut at " << cut;
    }
    TelnetDecoder d = offered();
    std::string data, replies;
    for (char ch : c.input) d.decode(std::string_view(&ch, 1), data, replies);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(replies, c.replies);
  }
}

TEST(TelnetDecoder, EscapeDoublesEvery255) {
  EXPECT_EQ(TelnetDecoder::escape("a" + IAC + "!" + IAC + IAC), "a" + IAC + IAC + "!" + IAC + IAC + IAC + IAC);
  EXPECT_EQ(TelnetDecoder::escape("plain \r\n"), "plain \r\n");
}

// The door offers what a BBS session needs; once the client agreed, those options are in force and
// no other is.
TEST(TelnetDecoder, OffersTheSessionABbsLeavesAndAgreementPutsItInForce) {
  TelnetDecoder d;
  std::string offers;
  d.offerSession(offers);
  EXPECT_EQ(offers, IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + SGA + IAC + WILL + BINARY + IAC + DO + BINARY);
  EXPECT_FALSE(d.localOption(telnet::kEcho)) << "not before the client agrees";
  std::string data, replies;
  d.decode(IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + SGA + IAC + DO + BINARY + IAC + WILL + BINARY, data,
           replies);
  EXPECT_EQ(replies, "");
  EXPECT_TRUE(d.localOption(telnet::kEcho));
  EXPECT_TRUE(d.localOption(telnet::kSuppressGoAhead));
  EXPECT_TRUE(d.localOption(telnet::kBinary));
  EXPECT_TRUE(d.remoteOption(telnet::kBinary));
  EXPECT_TRUE(d.remoteOption(telnet::kSuppressGoAhead));
  EXPECT_FALSE(d.remoteOption(telnet::kEcho));
  EXPECT_FALSE(d.remoteOption(31));
  std::string again;
  d.offerSession(again);
  EXPECT_EQ(again, "") << "offers already in force are not made twice";
}

// A client that does not keep option states and answers every request it sees: the exchange still
// ends, since an answer that agrees with what we asked needs no answer of ours.
TEST(TelnetDecoder, NoLoopWithAClientThatEchoesEveryRequestBack) {
  // A naive client answers every WILL with DO and every DO with WILL, whatever it believes.
  auto naiveAnswers = [](std::string_view from) {
    std::string out;
    for (std::size_t i = 0; i + 2 < from.size(); i += 3) {
      const auto verb = static_cast<std::uint8_t>(from[i + 1]);
      const char answer = static_cast<char>(verb == telnet::kWill   ? telnet::kDo
                                            : verb == telnet::kDo   ? telnet::kWill
                                            : verb == telnet::kWont ? telnet::kDont
                                                                    : telnet::kWont);
      out += IAC + answer + from[i + 2];
    }
    return out;
  };
  TelnetDecoder d;
  std::string toClient;
  d.offerSession(toClient);
  int rounds = 0;
  for (; !toClient.empty() && rounds < 10; ++rounds) {
    std::string data, replies;
    d.decode(naiveAnswers(toClient), data, replies);
    toClient = replies;
  }
  EXPECT_EQ(rounds, 1) << "the client's answers ended the exchange";
  EXPECT_TRUE(d.localOption(telnet::kEcho));
  EXPECT_TRUE(d.remoteOption(telnet::kBinary));
}

// RFC 1143's machine for one option, step by step: a script of our requests ("+us", "-us" for an
// option we perform, "+him", "-him" for one the client performs) and the client's verbs, then one
// more step whose answer and resulting state are checked.
struct QCase {
  const char* name;
  std::vector<std::string> before;
  std::string step;
  std::string answer;  // verb name of what we send, or empty
  OptionState state;
  bool queued;
};

const std::uint8_t kOption = telnet::kEcho;

void runStep(TelnetOptions& o, const std::string& step, std::string& out) {
  static const std::pair<const char*, std::uint8_t> kVerbs[] = {
      {"WILL", telnet::kWill}, {"WONT", telnet::kWont}, {"DO", telnet::kDo}, {"DONT", telnet::kDont}};
  for (auto [name, verb] : kVerbs) {
    if (step == name) return o.receive(verb, kOption, out);
  }
  const bool enable = step[0] == '+';
  o.ask(step.substr(1) == "us" ? OptionSide::Ours : OptionSide::Theirs, kOption, enable, out);
}

std::string verbName(const std::string& sent) {
  if (sent.empty()) return "";
  static const char* const kNames[] = {"WILL", "WONT", "DO", "DONT"};
  return kNames[static_cast<std::uint8_t>(sent[1]) - telnet::kWill];
}

const QCase kQCases[] = {
    // The client's WILL / WONT, by our view of its option.
    {"NO, WILL: agreed", {}, "WILL", "DO", OptionState::Yes, false},
    {"YES, WILL: ignored", {"WILL"}, "WILL", "", OptionState::Yes, false},
    {"WANTNO, WILL: a wrong answer, taken as NO", {"WILL", "-him"}, "WILL", "", OptionState::No, false},
    {"WANTNO OPPOSITE, WILL", {"WILL", "-him", "+him"}, "WILL", "", OptionState::Yes, false},
    {"WANTYES, WILL: our request agreed", {"+him"}, "WILL", "", OptionState::Yes, false},
    {"WANTYES OPPOSITE, WILL: then the queued disable", {"+him", "-him"}, "WILL", "DONT", OptionState::WantNo, false},
    {"NO, WONT: ignored", {}, "WONT", "", OptionState::No, false},
    {"YES, WONT: agreed", {"WILL"}, "WONT", "DONT", OptionState::No, false},
    {"WANTNO, WONT: our request agreed", {"WILL", "-him"}, "WONT", "", OptionState::No, false},
    {"WANTNO OPPOSITE, WONT: then the queued enable",
     {"WILL", "-him", "+him"},
     "WONT",
     "DO",
     OptionState::WantYes,
     false},
    {"WANTYES, WONT: refused", {"+him"}, "WONT", "", OptionState::No, false},
    {"WANTYES OPPOSITE, WONT: refused, the queue dropped", {"+him", "-him"}, "WONT", "", OptionState::No, false},
    // Our own requests.
    {"ask enable from NO", {}, "+us", "WILL", OptionState::WantYes, false},
    {"ask enable when YES: nothing", {"DO"}, "+us", "", OptionState::Yes, false},
    {"ask enable while WANTNO: queued", {"DO", "-us"}, "+us", "", OptionState::WantNo, true},
    {"ask enable twice: asked once", {"+us"}, "+us", "", OptionState::WantYes, false},
    {"ask disable while WANTYES: queued", {"+us"}, "-us", "", OptionState::WantYes, true},
    {"ask enable again while WANTYES OPPOSITE: the queue dropped",
     {"+us", "-us"},
     "+us",
     "",
     OptionState::WantYes,
     false},
    {"ask disable from YES", {"DO"}, "-us", "WONT", OptionState::WantNo, false},
    {"ask disable when NO: nothing", {}, "-us", "", OptionState::No, false},
};

TEST(TelnetOptions, FollowsTheQMethod) {
  for (const auto& c : kQCases) {
    SCOPED_TRACE(c.name);
    std::bitset<256> echo;
    echo.set(kOption);
    TelnetOptions o(echo, echo);
    std::string ignored;
    for (const auto& s : c.before) runStep(o, s, ignored);
    std::string sent;
    runStep(o, c.step, sent);
    EXPECT_EQ(verbName(sent), c.answer);
    EXPECT_LE(sent.size(), 3u);
    const OptionSide side = c.step == "+us" || c.step == "-us" || c.step == "DO" || c.step == "DONT"
                                ? OptionSide::Ours
                                : OptionSide::Theirs;
    EXPECT_EQ(o.state(side, kOption), c.state);
    EXPECT_EQ(o.queued(side, kOption), c.queued);
  }
}

TEST(TelnetOptions, RefusesWhatItDoesNotSupportEveryTimeItIsAsked) {
  TelnetOptions o({}, {});
  std::string sent;
  o.receive(telnet::kWill, 24, sent);
  o.receive(telnet::kDo, 24, sent);
  o.receive(telnet::kWill, 24, sent);
  EXPECT_EQ(sent, IAC + DONT + "\x18" + IAC + WONT + "\x18" + IAC + DONT + "\x18");
  EXPECT_EQ(o.state(OptionSide::Theirs, 24), OptionState::No);
}

}  // namespace
}  // namespace kivot
