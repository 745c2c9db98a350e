// NODE<n>.RA: the bytes one send appends, the kinds of lines the reader tells apart, and the line
// splitting that the claimed file is read with.
#include <gtest/gtest.h>

#include "door/message_file.h"

namespace kivot::door {
namespace {

TEST(MessageFile, OneSendIsHeaderBodyAndEndLine) {
  EXPECT_EQ(encodeMessage("John Doe", 3, {"Hello", "", ""}),
            "\x0b]497 John Doe \x0b]496 3:\r\nHello\r\n\r\n\r\n\x0b]258\x01\r\n");
  // A name that could break the layout is blanked where it would.
  EXPECT_EQ(encodeMessage("Evil\x0b]496 9:\x1b[2J", 12, {""}),
            "\x0b]497 Evil ]496 9: [2J \x0b]496 12:\r\n\r\n\x0b]258\x01\r\n");
}

TEST(MessageFile, LineKinds) {
  struct Case {
    std::string line;
    MessageLineKind kind;
  } cases[] = {
      {"\x0b]497 John Doe \x0b]496 3:", MessageLineKind::Header},
      {"\x0b]497", MessageLineKind::Header},
      {"\x0b]258\x01", MessageLineKind::Stop},
      {"\x0b]258", MessageLineKind::Text},
      {"x\x0b]258\x01", MessageLineKind::Text},
      {"\x0b]258\x01 ", MessageLineKind::Text},
      {"", MessageLineKind::Text},
      {"Hello", MessageLineKind::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(kindOf(c.line), c.kind) << c.line;
}

TEST(MessageFile, HeaderTextOrNoneWhenTheLayoutIsLacking) {
  struct Case {
    std::string line;
    std::optional<std::string> shown;
  } cases[] = {
      {"\x0b]497 John Doe \x0b]496 3:", "Message from John Doe on node 3:"},
      {"\x0b]497 A \x0b]496 255:", "Message from A on node 255:"},
      {"\x0b]497 J\x1b[5m \x0b]496 3:", "Message from J [5m on node 3:"},
      {"\x0b]497  \x0b]496 :", "Message from  on node :"},
      {"\x0b]497 John Doe", std::nullopt},
      {"\x0b]497 John Doe \x0b]496 3", std::nullopt},
      {"\x0b]497 John Doe\x0b]496 3:", std::nullopt},
      {"\x0b]497 \x0b]496 3:", std::nullopt},
      {"\x0b]497", std::nullopt},
      // Whatever a name holds, the node is behind the last second code.
      {"\x0b]497 Ann\x0bSmith \x0b]496 3:", "Message from Ann Smith on node 3:"},
      {"\x0b]497 A \x0b]496 B \x0b]496 4:", "Message from A  ]496 B on node 4:"},
  };
  for (const Case& c : cases) EXPECT_EQ(headerText(c.line), c.shown) << c.line;
}

TEST(MessageFile, SplitsLinesAsWrittenOnDosAndOnLinux) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    bool completeOnly;
    Lines lines;
    std::size_t consumed;
  } cases[] = {
      {"a\r\nb\r\n", false, {"a", "b"}, 6},
      {"a\nb\rc", false, {"a", "b", "c"}, 5},
      {"a\r\n\r\nb", true, {"a", ""}, 5},
      {"a\r", true, {}, 0},  // its LF may follow
      {"a\r", false, {"a"}, 2},
      {"a\r\n\x1a"
       "b\r\n",
       false,
       {"a", "b"},
       7},  // a DOS end mark with a message behind it
      {"\x1a", false, {}, 1},
      {"", true, {}, 0},
  };
  for (const Case& c : cases) {
    std::size_t consumed = 99;
    EXPECT_EQ(splitMessageLines(c.bytes, c.completeOnly, &consumed), c.lines) << c.bytes;
    EXPECT_EQ(consumed, c.consumed) << c.bytes;
  }
}

TEST(MessageFile, WhatIsWrittenReadsBackLineForLine) {
  std::vector<std::string> body = {"one", "", "three"};
  std::string bytes = encodeMessage("Jo", 7, body) + encodeMessage("Al", 8, {""});
  auto lines = splitMessageLines(bytes, true);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(headerText(lines[0]), "Message from Jo on node 7:");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4), body);
  EXPECT_EQ(kindOf(lines[4]), MessageLineKind::Stop);
  EXPECT_EQ(headerText(lines[5]), "Message from Al on node 8:");
  EXPECT_EQ(kindOf(lines[7]), MessageLineKind::Stop);
}

// Runs of text lines handed on whole are the very lines of the line-by-line split, each ended by
// CR LF and free of other control characters, wherever the bytes are cut into feeds.
TEST(MessageFile, GatheredRunsAreTheTextLinesAsTheyStand) {
  using Lines = std::vector<std::string>;
  const std::string header = encodeMessage("Jo", 7, {}).substr(0, 15);
  const std::string inputs[] = {
      "one\r\ntwo\r\nthree\r\n",
      "one\r\n" + header + "\r\ntwo\r\n\x0b]258\x01\r\nthree",
      "lone LF\nafter\r\nlone CR\rafter\r\n\r\n\r\n",
      "\nfirst empty\r\n\rand\r\n",
      "tab\there\r\nDEL\x7f\r\nplain\r\n\032after the mark\r\n",
      "ends in CR\r",
      std::string(70, 'x') + "\r\n" + std::string(40, 'y') + "\x1b[1m\r\n" + std::string(33, 'z') + "\r\n",
  };
  auto lines = [](std::string_view bytes, std::size_t feed, TextRuns runs) {
    Lines out;
    bool inLine = false;
    MessageLineSplitter splitter(std::string::npos, runs);
    auto sink = [&](const MessagePiece& piece) {
      if (piece.textLines.empty()) {
        if (piece.startsLine) out.emplace_back();
        out.back() += piece.text;
        inLine = !piece.endsLine;
        return;
      }
      EXPECT_FALSE(inLine);
      std::string_view run = piece.text;
      ASSERT_TRUE(run.ends_with("\r\n")) << run;
      for (std::size_t end; !run.empty(); run.remove_prefix(end + 2)) {
        end = run.find("\r\n");
        std::string_view line = run.substr(0, end);
        for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << line;
        out.emplace_back(line);
      }
    };
    for (std::size_t at = 0; at < bytes.size(); at += feed) splitter.feed(bytes.substr(at, feed), sink);
    splitter.finish(sink);
    return out;
  };
  for (const std::string& in : inputs) {
    const Lines expected = splitMessageLines(in, false);
    for (std::size_t feed = 1; feed <= in.size(); ++feed)
      EXPECT_EQ(lines(in, feed, TextRuns::Gathered), expected) << in << " in feeds of " << feed;
    EXPECT_EQ(lines(in, in.size(), TextRuns::LineByLine), expected) << in;
  }
}

}  // namespace
}  // namespace kivot::door
