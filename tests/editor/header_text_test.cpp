// HEADER.ANS from UTF-8 text with colour marks, or from CP437 ANSI art taken as it is.
#include <gtest/gtest.h>

#include "editor/header_text.h"

namespace kivot::editor {
namespace {

TEST(HeaderText, Utf8TextBecomesCp437WithColourMarksAndCrLf) {
  HeaderText h = headerFromText("{0;1;36}\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Who's {1;33}On\n\nJ\xC3\xBCrgen\r\n");
  EXPECT_TRUE(h.wasUtf8);
  EXPECT_EQ(h.lines, 3);
  EXPECT_EQ(h.bytes, "\x1b[0;1;36m\xC9\xCD\xBB Who's \x1b[1;33mOn\r\n\r\nJ\x81rgen\r\n");
  EXPECT_TRUE(h.notes.empty());
}

// Windows editors (Notepad) begin a UTF-8 file with a byte order mark; the door would send it.
TEST(HeaderText, AByteOrderMarkBeforeUtf8TextIsLeftOut) {
  HeaderText h = headerFromText("\xEF\xBB\xBF{1;33}J\xC3\xBCrgen\r\n");
  EXPECT_TRUE(h.wasUtf8);
  EXPECT_EQ(h.bytes, "\x1b[1;33mJ\x81rgen\r\n");
  // CP437 art that happens to begin with those bytes keeps them.
  EXPECT_EQ(headerFromText("\xEF\xBB\xBF\xDB\r\n").bytes, "\xEF\xBB\xBF\xDB\r\n");
}

TEST(HeaderText, BracesThatAreNoColourMarkStay) {
  EXPECT_EQ(headerFromText("{} {;} {a} {1;x} {7").bytes, "{} {;} {a} {1;x} {7\r\n");
}

TEST(HeaderText, Cp437ArtIsTakenAsItIsWithoutItsSauceRecord) {
  std::string art = "\x1b[1;44m\xDB\xDB\xB2\xB1 Board \xDB\r\n\x1b[0m\xC4\xC4\xC4\n";
  HeaderText h = headerFromText(art + "\x1aSAUCE00 title");
  EXPECT_FALSE(h.wasUtf8);
  EXPECT_EQ(h.bytes, "\x1b[1;44m\xDB\xDB\xB2\xB1 Board \xDB\r\n\x1b[0m\xC4\xC4\xC4\r\n");
  ASSERT_EQ(h.notes.size(), 1u);
  EXPECT_NE(h.notes[0].find("SAUCE"), std::string::npos);
}

TEST(HeaderText, ACharacterWithoutACp437FormIsRefusedWithItsLine) {
  try {
    headerFromText("fine\nEuro \xE2\x82\xAC\n");
    ADD_FAILURE() << "taken";
  } catch (const TextLineError& e) {
    EXPECT_EQ(e.line(), 2);
    EXPECT_NE(std::string(e.what()).find("U+20AC"), std::string::npos) << e.what();
  }
}

TEST(HeaderText, AnEmptyHeaderIsRefusedAndALongOneNoted) {
  EXPECT_THROW(headerFromText(""), TextLineError);
  EXPECT_THROW(headerFromText("\x1a"
                              "SAUCE"),
               TextLineError);
  std::string many;
  for (int i = 0; i < kHeaderLinesSent + 1; ++i) many += "line\n";
  HeaderText h = headerFromText(many);
  EXPECT_EQ(h.lines, kHeaderLinesSent + 1);
  ASSERT_EQ(h.notes.size(), 1u);
  EXPECT_NE(h.notes[0].find("the first 100"), std::string::npos);
}

}  // namespace
}  // namespace kivot::editor
