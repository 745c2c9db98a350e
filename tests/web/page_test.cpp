// The page of GET /: the table as the listing shows it, the header, and nothing a stranger's
// name could turn into markup.
#include <gtest/gtest.h>

#include "web/page.h"

namespace kivot::web {
namespace {

online::NodeLine line(int node, const std::string& name, unsigned baud, const std::string& from,
                      const std::string& doing) {
  online::NodeLine l;
  l.node = node;
  l.record.userName = name;
  l.record.nodeNumber = node;
  l.record.baud = baud;
  l.shown = {online::nodeText(node), name, online::baudText(baud), from, doing};
  return l;
}

online::NodeLine freeNode(int node) {
  online::NodeLine l;
  l.node = node;
  l.shown = online::freeEntry(node, std::nullopt);
  return l;
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Page, ShowsTheTableAsTheListingDoes) {
  const std::vector<online::NodeLine> lines = {freeNode(1), line(2, "J\x94rg", 0, "K\x94ln", "Reading mail"),
                                               freeNode(3)};
  PageParts parts;
  parts.bbsName = "The Test Board";
  parts.state = "Listed at 12:00:00.";
  const std::string html = pageHtml(parts, lines);
  EXPECT_NE(html.find("<title>Who's online at The Test Board</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Who's online at The Test Board</h1>"), std::string::npos);
  EXPECT_NE(html.find("<p id=\"summary\">1 of 3 nodes in use.</p>"), std::string::npos);
  EXPECT_NE(
      html.find("<tr role=\"row\" class=\"on\"><td role=\"cell\" class=\"node\">2</td>"
                "<td role=\"cell\" class=\"name\">Jörg</td><td role=\"cell\" class=\"speed\">Local</td>"
                "<td role=\"cell\" class=\"from\">Köln</td><td role=\"cell\" class=\"doing\">Reading mail</td></tr>"),
      std::string::npos)
      << html;
  EXPECT_EQ(count(html, "class=\"free\"><td role=\"cell\" class=\"node\">"), 2u);
  EXPECT_EQ(count(html, "Waiting For A Call"), 2u);
  EXPECT_NE(html.find("Listed at 12:00:00.<noscript>"), std::string::npos) << "without a script it says so";
  EXPECT_EQ(html.find("<pre"), std::string::npos) << "no header to show";
  EXPECT_EQ(nodesInUse({}), "No nodes.");
}

TEST(Page, NoNameBecomesMarkup) {
  const std::vector<online::NodeLine> lines = {line(1, "<script>alert(1)</script>", 2400, "\"><img src=x>", "&amp;")};
  PageParts parts;
  parts.bbsName = "</title><script>x</script>";
  parts.state = "<b>";
  const std::string html = pageHtml(parts, lines);
  EXPECT_EQ(count(html, "<script"), 1u) << "the page's own script alone";
  EXPECT_EQ(count(html, "<img"), 0u);
  EXPECT_EQ(count(html, "<b>"), 0u);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("&amp;amp;"), std::string::npos);
}

TEST(Page, HeaderAsArtWithItsWords) {
  const HeaderHtml header = headerHtml({"\x1b[1;36m\xC9\xCD\xBB Board \"One\""});
  PageParts parts;
  parts.header = &header;
  std::string html = pageHtml(parts, {});
  EXPECT_NE(
      html.find("<pre class=\"art c20\" role=\"img\" aria-label=\"Board &quot;One&quot;\">\n<span class=\"f11\">"),
      std::string::npos)
      << html;
  const HeaderHtml art = headerHtml({"\xDB\xDB\xDB"});
  parts.header = &art;
  html = pageHtml(parts, {});
  EXPECT_NE(html.find("<pre class=\"art c10\" aria-hidden=\"true\">"), std::string::npos);
  EXPECT_NE(html.find("<title>Who's online</title>"), std::string::npos) << "no BBS name in KIVOT.CFG";
}

TEST(Page, PolicyLetsItsOwnStyleAndScriptRunOnly) {
  const std::string policy = pagePolicy();
  EXPECT_EQ(policy.find("default-src 'none'; script-src 'sha256-"), 0u) << policy;
  for (std::string_view kind : {"script-src 'sha256-", "style-src 'sha256-"}) {
    const auto at = policy.find(kind);
    ASSERT_NE(at, std::string::npos);
    const std::string digest = policy.substr(at + kind.size(), 44);
    EXPECT_EQ(digest.size(), 44u);
    EXPECT_EQ(digest.back(), '=') << "32 bytes in base64";
    EXPECT_EQ(policy[at + kind.size() + 44], '\'');
  }
  EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << "the event stream";
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
}

}  // namespace
}  // namespace kivot::web
