// kivotweb as a visitor sees it: a real browser (headless Chromium, through its DevTools protocol)
// loads the page, and a caller who logs on meanwhile appears in it without a reload.
#include <gtest/gtest.h>

#include "tests/e2e/harness/chromium.h"
#include "tests/e2e/web_bbs.h"

namespace kivot::e2e {
namespace {

// A promise for the page: it resolves with `value` once `condition` holds, looked at whenever the
// page changes, and rejects after `seconds`.
std::string whenPage(const std::string& condition, const std::string& value, int seconds = 60) {
  return "new Promise((resolve, reject) => {"
         "  const check = () => { if (" +
         condition + ") { observer.disconnect(); resolve(" + value +
         "); } };"
         "  const observer = new MutationObserver(check);"
         "  observer.observe(document.body, {subtree: true, childList: true, characterData: true});"
         "  setTimeout(() => { observer.disconnect(); reject(new Error('not within the time')); }, " +
         std::to_string(seconds * 1000) +
         ");"
         "  check();"
         "})";
}

class KivotwebInABrowser : public ::testing::Test, public WebBbs {
 protected:
  void SetUp() override {
    program_ = findChromium();
    if (program_.empty())
      GTEST_SKIP() << "Chromium is not installed, and could not be (tools/ensure-test-deps installs Debian's "
                      "chromium when make test runs as root)";
  }
  std::string program_;
};

TEST_F(KivotwebInABrowser, ALogonAppearsWithoutAReload) {
  ASSERT_EQ(kivotnode({"set", "2", "--name", "Bob", "--from", "Leiden"}).status, 0);
  Program web(kivotweb());
  const int port = portOf(web);
  ASSERT_GT(port, 0) << web.stderrBytes();
  Chromium browser(program_);
  browser.load("http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(browser.evaluate("document.title"), "Who's online at The Test Board");
  EXPECT_EQ(browser.evaluate("document.querySelector('pre.art').getAttribute('aria-label')"),
            "The Test Board Who is on line");

  // The script runs (the policy lets it) and the stream has told the page the whole table.
  EXPECT_EQ(browser.evaluate(whenPage("document.getElementById('state').textContent.startsWith('Updated at')",
                                      "document.getElementById('summary').textContent")),
            "1 of 7 nodes in use.");
  browser.evaluate("window.sameDocument = 'yes'");
  EXPECT_EQ(browser.evaluate("document.querySelectorAll('#rows tr')[2].textContent"), "3Waiting For A Call");

  ASSERT_EQ(kivotnode({"set", "3", "--name", "Ann Smith", "--speed", "33600", "--from", "K\xC3\xB6ln", "--doing",
                       "Reading mail"})
                .status,
            0);
  EXPECT_EQ(browser.evaluate(whenPage("document.querySelectorAll('#rows tr')[2].className === 'on'",
                                      "[...document.querySelectorAll('#rows tr')[2].cells].map(c => c.textContent)")),
            nlohmann::json::array({"3", "Ann Smith", "33600", "Köln", "Reading mail"}));
  EXPECT_EQ(browser.evaluate("document.getElementById('summary').textContent"), "2 of 7 nodes in use.");
  EXPECT_EQ(browser.evaluate("window.sameDocument"), "yes") << "the page was not loaded again";
  EXPECT_EQ(browser.evaluate("performance.getEntriesByType('navigation').length"), 1);

  // The rows the script makes are the rows the server made.
  ASSERT_EQ(kivotnode({"free", "3"}).status, 0);
  browser.evaluate(whenPage("document.querySelectorAll('#rows tr')[2].className === 'free'", "true"));
  const nlohmann::json made = browser.evaluate("document.getElementById('rows').innerHTML");
  browser.load("http://127.0.0.1:" + std::to_string(port) + "/");
  browser.command("Emulation.setScriptExecutionDisabled", {{"value", true}});
  browser.load("http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(browser.evaluate("document.getElementById('rows').innerHTML"), made);
}

TEST_F(KivotwebInABrowser, ReadsOnAPhoneWithoutAScript) {
  Program web(kivotweb());
  const int port = portOf(web);
  Chromium browser(program_);
  browser.command("Emulation.setDeviceMetricsOverride",
                  {{"width", 360}, {"height", 740}, {"deviceScaleFactor", 2}, {"mobile", true}});
  browser.command("Emulation.setScriptExecutionDisabled", {{"value", true}});
  browser.load("http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(browser.evaluate("document.getElementById('summary').textContent"), "0 of 7 nodes in use.");
  EXPECT_EQ(browser.evaluate("document.querySelectorAll('#rows tr').length"), 7);
  EXPECT_LE(browser.evaluate("document.documentElement.scrollWidth").get<int>(), 360) << "nothing to scroll sideways";
  // Every text of the page against its background: at least 4.5 to 1 (WCAG's AA for text).
  const std::string lowest =
      "(() => {"
      "  const rgb = (c) => c.match(/[\\d.]+/g).slice(0, 3).map(Number);"
      "  const lum = (c) => { const [r, g, b] = rgb(c).map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 :"
      "      Math.pow((v + 0.055) / 1.055, 2.4); }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };"
      "  const back = getComputedStyle(document.body).backgroundColor;"
      "  let lowest = 21;"
      "  for (const e of document.querySelectorAll('h1, p, th, td')) {"
      "    const a = lum(getComputedStyle(e).color), b = lum(back);"
      "    lowest = Math.min(lowest, (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05));"
      "  }"
      "  return lowest;"
      "})()";
  EXPECT_GE(browser.evaluate(lowest).get<double>(), 4.5);
}

}  // namespace
}  // namespace kivot::e2e
