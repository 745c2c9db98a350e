// Where plain text lines break, found many bytes a step: every way of finding it agrees with a
// byte-by-byte look, for each kind of break at every place around the steps' seams, and counts
// the LFs in front of it.
#include "driver/line_breaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/text_lines.h"

namespace kivot::line_breaks {
namespace {

// The byte-by-byte look: the first byte from `from` on that is a control character other than CR
// and LF, DEL, an LF without a CR in front or a CR without an LF behind.
std::size_t firstBreakByByte(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool crInFront = text[i - 1] == '\r';
    if ((c < 32 && c != '\r' && c != '\n') || c == 127 || ((c == '\n') != crInFront)) return i;
  }
  return text.size();
}

TEST(LineBreaks, EveryWayAgreesWithAByteByByteLookWhereverTheBreakIs) {
  std::vector<std::pair<const char*, Scan>> scans = {{"chosen", firstBreak}, {"portable", firstBreakPortable}};
  if (Scan avx2 = avx2Scan()) scans.emplace_back("avx2", avx2);
  if (Scan avx512 = avx512Scan()) scans.emplace_back("avx512", avx512);
  // Lines of several lengths, so that line ends fall at every place of a 64-byte step.
  std::string lines;
  for (int n = 0; lines.size() < 300; ++n)
    lines += std::string(static_cast<std::size_t>(n % 70), static_cast<char>('a' + n % 26)) + "\r\n";
  const std::string breaks[] = {"\x01", "\x1b", "\x7f", "\t", "\n", "\r", "\rx", "\n\r", "\r\r\n"};
  for (const std::string& what : breaks) {
    for (std::size_t at = 1; at < 200; ++at) {
      std::string text = lines;
      text.insert(at, what);
      for (std::size_t from : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
        const std::size_t expected = firstBreakByByte(text, from);
        const auto lineEnds =
            static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                                text.begin() + static_cast<std::ptrdiff_t>(expected), '\n'));
        for (const auto& [name, scan] : scans) {
          std::size_t counted = 0;
          const char* found = scan(text.data() + from, text.data() + text.size(), counted);
          EXPECT_EQ(static_cast<std::size_t>(found - text.data()), expected)
              << name << ": " << testing::PrintToString(what) << " at " << at << ", looked from " << from;
          EXPECT_EQ(counted, lineEnds) << name << ": the LFs in front of the break";
        }
      }
    }
  }
  // Nothing breaks plain lines, and a CR as the very last byte waits for what comes behind it.
  for (const auto& [name, scan] : scans) {
    const std::string whole = lines + "tail\r";
    std::size_t counted = 0;
    EXPECT_EQ(scan(whole.data() + 1, whole.data() + whole.size(), counted), whole.data() + whole.size()) << name;
    EXPECT_EQ(counted, static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n'))) << name;
  }
}

// Text lines know how many lines they are, however long: the LFs the check passed.
TEST(TextLines, CountTheirLinesAsTheyAreChecked) {
  std::string many;
  for (int n = 0; n < 1000; ++n) many += std::string(static_cast<std::size_t>(n % 90), 'x') + "\r\n";
  struct Case {
    std::string bytes;
    std::size_t taken, lines;
  } cases[] = {
      {"one\r\ntwo\r\n", 10, 2},
      {"one\r\ntwo\r\n\x1b[0m", 10, 2},
      {"one\r\n\r\nhalf", 7, 2},
      {"\r\n", 2, 1},
      {"\x01one\r\n", 0, 0},
      {"no line end", 0, 0},
      {many + "tail", many.size(), 1000},
  };
  for (const Case& c : cases) {
    const TextLines lines = TextLines::longestStartOf(c.bytes);
    EXPECT_EQ(lines.bytes().size(), c.taken) << testing::PrintToString(c.bytes.substr(0, 20));
    EXPECT_EQ(lines.lineCount(), c.lines) << testing::PrintToString(c.bytes.substr(0, 20));
  }
}

}  // namespace
}  // namespace kivot::line_breaks
