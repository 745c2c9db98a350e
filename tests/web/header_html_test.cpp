// HEADER.ANS on the web page: drawn by the door's emulator, then written as HTML row by row.
#include <gtest/gtest.h>

#include "web/header_html.h"

namespace kivot::web {
namespace {

TEST(HeaderHtml, ColoursAndGlyphsAsTheCallerSeesThem) {
  struct Case {
    std::string_view what;
    std::vector<std::string> lines;
    std::string pre;
  };
  const Case cases[] = {
      {"plain text is the page's own colour", {"The Test Board"}, "The Test Board\n"},
      {"a colour is a class", {"\x1b[1;36mThe Test Board"}, "<span class=\"f11\">The Test Board</span>\n"},
      {"colours go on across lines, as on the screen",
       {"\x1b[0;33mWho", "is on"},
       "<span class=\"f6\">Who</span>\n<span class=\"f6\">is on</span>\n"},
      {"a background is a second class", {"\x1b[44;37m  Hi  \x1b[0m"}, "<span class=\"f7 b1\">  Hi  </span>\n"},
      {"a blank takes the run it stands in",
       {"\x1b[31mA \x1b[32mB"},
       "<span class=\"f4\">A </span><span class=\"f2\">B</span>\n"},
      {"blinking is drawn steady", {"\x1b[5;31mA"}, "<span class=\"f4\">A</span>\n"},
      {"CP437 art as its characters", {"\xC9\xCD\xBB\xB0\xB1\xB2\xDB"}, "╔═╗░▒▓█\n"},
      {"the control codes' glyphs", {"\x01\x03"}, "☺♥\n"},
      {"what HTML would read is escaped", {"<b>&amp;</b>"}, "&lt;b&gt;&amp;amp;&lt;/b&gt;\n"},
      {"cursor moves place the text", {"\x1b[2;5HX"}, "\n    X\n"},
      {"a blank first line keeps its place", {"", "Title"}, "\nTitle\n"},
      {"trailing blanks go, a coloured background stays",
       {"Hi   ", "\x1b[41m \x1b[0m"},
       "Hi\n<span class=\"f7 b4\"> </span>\n"},
  };
  for (const Case& c : cases) {
    const HeaderHtml html = headerHtml(c.lines);
    EXPECT_EQ(html.pre, c.pre) << c.what;
  }
}

TEST(HeaderHtml, RowsColumnsAndWords) {
  const HeaderHtml html = headerHtml({"\x1b[1;36m\xC9\xCD\xCD\xBB The Test Board \xC9\xCD\xCD\xBB",
                                      "\xBA Who's on line? \xBA", "\xDB\xDB\xDB\xDB\xDB", ""});
  EXPECT_EQ(html.rows, 4);
  EXPECT_EQ(html.columns, 24);
  EXPECT_EQ(html.text, "The Test Board Who's on line?");
  EXPECT_EQ(headerHtml({"\xC9\xCD\xBB", "\xC8\xCD\xBC"}).text, "") << "art alone has no words";
  EXPECT_EQ(headerHtml({}).rows, 0);

  // The emulator's window holds 23 rows, the last one the cursor's: a longer header shows its end.
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("Line " + std::to_string(i));
  const HeaderHtml longer = headerHtml(lines);
  EXPECT_EQ(longer.rows, 22);
  EXPECT_EQ(longer.pre.substr(0, 8), "Line 9\nL");
  EXPECT_NE(longer.pre.find("Line 30\n"), std::string::npos);
}

TEST(HeaderHtml, EscapesForTextAndAttributes) {
  EXPECT_EQ(escapeHtml("Ann \"<Smith>\" & Bob's"), "Ann &quot;&lt;Smith&gt;&quot; &amp; Bob&#39;s");
  EXPECT_EQ(escapeHtml("Jörg"), "Jörg");
}

}  // namespace
}  // namespace kivot::web
