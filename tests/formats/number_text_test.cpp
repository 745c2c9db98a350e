// Numbers as text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "formats/number_text.h"

namespace kivot {
namespace {

TEST(NumberText, LeadingNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  // clang-format off
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"3", 3},          {"2.5", 2.5},       {"  7 nodes", 7},     {"X", 0},         {"", 0},
      {"   ", 0},        {"-2", -2},         {"+4", 4},            {".5", 0.5},      {"5.", 5},
      {"3 4", 3},        {"12abc", 12},      {"-", 0},             {".", 0},         {"-.", 0},
      {"1E3", 1000},     {"2d2", 200},       {"1e", 1},            {"1e+", 1},       {"4E-1", 0.4},
      {"0003", 3},       {"\t9", 9},         {"1e400", inf},       {"-1e400", -inf}, {"1e-400", 0},
      {std::string(400, '9'), inf},          {"0." + std::string(400, '0') + "1", 0},
      {"0." + std::string(400, '0') + "1e500", 1e99},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << c.text;
}

TEST(NumberText, RoundHalfEven) {
  struct Case {
    double value, rounded;
  } cases[] = {{2.5, 2}, {3.5, 4}, {0.5, 0},   {1.5, 2},     {-2.5, -2},   {-3.5, -4},
               {2.4, 2}, {2.6, 3}, {-2.6, -3}, {255.5, 256}, {254.5, 254}, {7, 7}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
}

// VAL's rule: blanks anywhere are skipped.
TEST(NumberText, BasicValue) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"42", 42},   {"  7 x", 7}, {"-3", -3},   {"007", 7}, {"abc", 0}, {"", 0},
               {"1.5", 1.5}, {"1 2", 12},  {"2e2", 200}, {"+5", 5},  {"--5", 0}, {"12-3", 12}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(basicValue(c.text), c.value) << c.text;
  EXPECT_EQ(roundedWhole(2.5), 2);
  EXPECT_EQ(roundedWhole(3.5), 4);
  EXPECT_EQ(roundedWhole(-2.5), -2);
  EXPECT_EQ(roundedWhole(1e30), 2147483647L);
}

TEST(NumberText, TextToNumber) {
  struct {
    const char* text;
    std::int32_t value;
  } const cases[] = {
      {"  42", 42},
      {"7 word", 7},
      {"-15", -15},
      {"&H1F", 31},
      {"&h1f", 31},
      {"COM2", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"abc", 0},
      {"+5", 0},
      {" -3x", -3},
      {"0042", 42},
      {"&", 0},
      {"&H", 0},
      {"&HFFFFFFFF", -1},
      {"&H7FFFFFFF", 2147483647},
      {"4294967297", 1},
      {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MIN},
      {"&HG", 16},
      {"- 5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(textToNumber(c.text), c.value) << '"' << c.text << '"';
}

// Where the three reading rules part, side by side.
TEST(NumberText, TheReadingRulesPart) {
  struct Case {
    std::string text;
    double leading, basic;
    std::int32_t driver;
  } cases[] = {
      {"1 000", 1, 1000, 1}, {"&H1F", 0, 0, 31},     {"2.5", 2.5, 2.5, 2}, {"+5", 5, 5, 0},
      {"\n7", 0, 7, 0},      {"1E3", 1000, 1000, 1}, {" -3", -3, -3, -3},  {"- 3", 0, -3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leadingNumber(c.text), c.leading) << '"' << c.text << '"';
    EXPECT_EQ(basicValue(c.text), c.basic) << '"' << c.text << '"';
    EXPECT_EQ(textToNumber(c.text), c.driver) << '"' << c.text << '"';
  }
}

// VAL skips blanks inside the exponent too, and reads no further than the leading number does.
TEST(NumberText, BasicValueEdges) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    double value;
  } cases[] = {{"1 e 2", 100}, {"\t.5", 0.5},  {"5e+-3", 5},
               {"1.2.3", 1.2}, {"1e400", inf}, {"-1e400", -inf},
               {"1e-400", 0},  {"7\n5", 75},   {std::string(400, '9'), inf}};
  for (const Case& c : cases) EXPECT_EQ(basicValue(c.text), c.value) << c.text;
}

TEST(NumberText, RoundedWholeIsHeldInThe32BitRange) {
  EXPECT_EQ(roundedWhole(-1e30), -2147483647L - 1);
  EXPECT_EQ(roundedWhole(2147483646.5), 2147483646L);
  EXPECT_EQ(roundedWhole(std::numeric_limits<double>::quiet_NaN()), -2147483647L - 1);
}

TEST(NumberText, PrintZones) {
  const std::string crlf = "\r\n";
  auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  EXPECT_EQ(printedInZones({62, 30}, 1), " 62 " + blanks(10) + " 30 ");
  EXPECT_EQ(printedInZones({-5, 3}, 1), "-5 " + blanks(11) + " 3 ");
  EXPECT_EQ(printedInZones({123456789012L, 1}, 1), " 123456789012 " + blanks(14) + " 1 ");  // past 15: 29
  EXPECT_EQ(printedInZones({1, 2, 3}, 60), " 1 " + blanks(8) + " 2 " + crlf + " 3 ");
  EXPECT_EQ(printedInZones({7}, 80), crlf + " 7 ");  // would cross the edge
  EXPECT_EQ(printedInZones({}, 1), "");
}

TEST(NumberText, BasicNumberTextHasTheSignBlank) {
  EXPECT_EQ(basicNumberText(45), " 45");
  EXPECT_EQ(basicNumberText(0), " 0");
  EXPECT_EQ(basicNumberText(-3), "-3");
}

}  // namespace
}  // namespace kivot
