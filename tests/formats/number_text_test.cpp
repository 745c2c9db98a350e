// Numbers as text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/number_text.h"

namespace kivot {
namespace {

TEST(NumberText, LeadingNumber) {
  const double inf = std::numeric_limits<double>::infinity();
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
  for (const Case& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << c.text;
}

TEST(NumberText, RoundHalfEven) {
  struct Case {
    double value, rounded;
  } cases[] = {{2.5, 2},   {3.5, 4},   {0.5, 0},   {1.5, 2},   {-2.5, -2}, {-3.5, -4},
               {2.4, 2},   {2.6, 3},   {-2.6, -3}, {255.5, 256}, {254.5, 254}, {7, 7}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
}

TEST(NumberText, BasicNumberTextHasTheSignBlank) {
  EXPECT_EQ(basicNumberText(45), " 45");
  EXPECT_EQ(basicNumberText(0), " 0");
  EXPECT_EQ(basicNumberText(-3), "-3");
}

}  // namespace
}  // namespace kivot
