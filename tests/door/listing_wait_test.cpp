// The listing's five-second wait and the driver's clock: while the caller looks at the page the
// time limit is still checked at every driver second, as in every other wait of the door.
#include "tests/door/door_fixture.h"

namespace kivot::door::test {
namespace {

class ListingWaitTest : public DoorTest {};

TEST_F(ListingWaitTest, TheTimeWarningComesAtItsDriverSecondNotAtTheNextRefresh) {
  dir.write("DOOR.SYS", doorSys("1", "3", "JOHN DOE", "GR", "3"));
  // Fewer than 120 of the 180 seconds are left from the 60th driver second (18 ticks) on.
  fake::FakeClock due;
  due.setTicks((fake.clock.ticks() / 18 + 60) * 18);
  std::optional<std::int64_t> warnedAt;
  for (std::int64_t ms = 50000; ms <= 70000; ms += 20)
    at(ms, [&] {
      if (!warnedAt && fake.comm.sent.find("WARNING -- Time remaining") != std::string::npos)
        warnedAt = fake.clock.elapsedMicros();
    });
  callerTypesAt(71000, "\r");
  EXPECT_EQ(run(), 0);
  ASSERT_TRUE(warnedAt);
  EXPECT_LT(*warnedAt - due.elapsedMicros(), 100000);
}

}  // namespace
}  // namespace kivot::door::test
