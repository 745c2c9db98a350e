#include "editor/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kivot::editor {
namespace {

struct NumberCase {
  std::string text;
  bool unsignedNumber;
  int recordByte;
};

TEST(NumberText, ReadCheckAndRound) {
  const NumberCase cases[] = {
      {"2", true, 2},     {"255", true, 255}, {"2.6", true, 3},   {"2.5", true, 2},    {"3.5", true, 4},
      {".5", true, 0},    {"1.", true, 1},    {" 12 ", true, 12}, {"007", true, 7},    {"", false, 0},
      {"abc", false, 0},  {".", false, 0},    {"-1", false, 0},   {"-0", false, 0},    {"+4", true, 4},
      {"12a", false, 12}, {"1 2", false, 1},  {"999", true, 255}, {"1e2", false, 100},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(isUnsignedNumber(c.text), c.unsignedNumber) << '"' << c.text << '"';
    EXPECT_EQ(recordByteFromText(c.text), c.recordByte) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kivot::editor
