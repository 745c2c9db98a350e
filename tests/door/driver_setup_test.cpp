// What the door hands the driver: the title row with its two tags and the entries it fills.
#include <gtest/gtest.h>

#include "door/driver_setup.h"

namespace kivot::door {
namespace {

// The tag names the emulation the drop file named, the one the caller gets (emulationNamedBy).
TEST(TitleText, TagsByEmulationAndMultitasker) {
  struct Case {
    const char* code;  // as a drop file's emulation line gives it
    int multitasker;
    std::string_view emulationTag;    // columns 66 to 72
    std::string_view multitaskerTag;  // columns 74 to 79
  } cases[] = {
      {"0", 0, "(ASCII)", " (DOS)"},  {"1", 1, " (ANSI)", " (WIN)"},   {"2", 2, "  (AVT)", "  (DV)"},
      {"5", 3, "  (AVT)", "(DDOS)"},  {"", 4, "       ", " (PCM)"},    {"10", 5, "  (AVT)", "(OS/2)"},
      {"GR", 9, "       ", " (DOS)"}, {"-1", -1, "(ASCII)", " (DOS)"},
  };
  for (const Case& c : cases) {
    std::string t = titleText(emulationNamedBy(c.code), c.multitasker);
    ASSERT_EQ(t.size(), 80u);
    EXPECT_EQ(t.substr(0, 40), " RemoteAccess Zantovik v1.00, -=FLAXU=- ");
    EXPECT_EQ(t.substr(39, 26), std::string(26, ' '));
    EXPECT_EQ(t.substr(65, 7), c.emulationTag) << c.code;
    EXPECT_EQ(t[72], ' ');
    EXPECT_EQ(t.substr(73, 6), c.multitaskerTag) << c.multitasker;
    EXPECT_EQ(t[79], ' ');
  }
}

TEST(DoorDriverTables, CallerValuesGoIntoTheirEntries) {
  DropFileValues v{"John Doe", "2400 Baud", "2", Emulation::Ansi, "45", "3"};
  DriverTables t = doorDriverTables(v, 0);
  EXPECT_EQ(t.str(24), titleText(Emulation::Ansi, 0));
  EXPECT_EQ(t.str(30), "John Doe");
  EXPECT_EQ(t.str(32), "2400 Baud");
  EXPECT_EQ(t.str(33), "");  // the port and the emulation go to the driver typed
  EXPECT_EQ(t.str(34), "");
  EXPECT_EQ(t.str(35), "45");
  EXPECT_EQ(t.num(8), 31);
  // Everything else is the door's fixed set.
  DriverTables fixed = DriverTables::doorDefaults();
  for (int e : {24, 30, 32, 35}) t.str(e) = fixed.str(e);
  t.num(8) = fixed.num(8);
  EXPECT_EQ(t.strings, fixed.strings);
  EXPECT_EQ(t.ints, fixed.ints);
}

}  // namespace
}  // namespace kivot::door
