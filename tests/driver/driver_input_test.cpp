// Input from the two keyboards: Get key, Input waiting, Read field, Purge input.

#include "tests/driver/driver_fixture.h"

namespace kivot::test {
namespace {

TEST_F(DriverTest, GetKeyTakesTheLocalKeyFirstAndNeverWaits) {
  ASSERT_TRUE(start());
  fake.keys().type("L");
  fake.keys().pressScan(scan::kUp);
  fake.comm.callerTypes("C\x7f");
  const int waits = fake.waiter.waits;
  EXPECT_EQ(driver.getKey(), "L");
  EXPECT_EQ(driver.getKey(), std::string("\0H", 2));  // a key without a character: 0 and the scan code
  EXPECT_EQ(driver.getKey(), "C");
  EXPECT_EQ(driver.getKey(), "\b");  // the caller's DEL is backspace
  EXPECT_EQ(driver.getKey(), "");
  EXPECT_EQ(fake.waiter.waits, waits);
}

TEST_F(DriverTest, TheLineFeedOfACallersCrLfIsNoKey) {
  ASSERT_TRUE(start());
  fake.comm.callerTypes("5\r");
  EXPECT_EQ(driver.getKey(), "5");
  EXPECT_EQ(driver.getKey(), "\r");
  fake.comm.callerTypes("\nY\n");  // the LF may come in a later read; a lone LF is a key
  EXPECT_EQ(driver.getKey(), "Y");
  EXPECT_EQ(driver.getKey(), "\n");
  EXPECT_EQ(driver.getKey(), "");
}

TEST_F(DriverTest, InputWaitingSeesEitherKeyboard) {
  ASSERT_TRUE(start());
  EXPECT_FALSE(driver.inputWaiting());
  fake.comm.callerTypes("x");
  EXPECT_TRUE(driver.inputWaiting());
  driver.getKey();
  fake.keys().type("y");
  EXPECT_TRUE(driver.inputWaiting());
}

TEST_F(DriverTest, ReadFieldDrawsTheFieldAndRestoresTheColour) {
  ASSERT_TRUE(start());
  fake.comm.takeSent();
  fake.comm.callerTypes("12\r");
  std::string result = driver.readField("Node: ", 15, 1, 3);
  EXPECT_EQ(result, "12");
  EXPECT_EQ(fake.comm.takeSent(), "Node: " + esc("[1m") + esc("[37m") + esc("[44m") + "   " + esc("[3D") + "12" +
                                      esc("[0m") + esc("[37m") + "\r\n");
  EXPECT_EQ(driver.currentAttribute(), 7);
}

struct FieldCase {
  std::string callerTypes;
  int maximum;
  FieldLetters letters;
  std::string result;
  std::string echoed;  // what follows the field's blanks and cursor-left
};

class ReadField : public DriverTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(ReadField, Keys) {
  const FieldCase& c = GetParam();
  ASSERT_TRUE(start({.emulation = Emulation::Ascii}));
  fake.comm.takeSent();
  fake.comm.callerTypes(c.callerTypes);
  std::string result = driver.readField("", 7, 0, c.maximum, c.letters);
  EXPECT_EQ(result, c.result);
  const std::string field =
      std::string(static_cast<std::size_t>(c.maximum), ' ') + esc("[") + std::to_string(c.maximum) + "D";
  EXPECT_EQ(fake.comm.takeSent(), field + c.echoed + "\r\n");
}

constexpr FieldLetters kAsTyped = FieldLetters::AsTyped;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadField,
    ::testing::Values(FieldCase{"abcd\r", 3, kAsTyped, "abc", "abc"},          // a fourth character: no echo
                      FieldCase{"ab\x1b\r", 3, kAsTyped, "", "ab\b \b\b \b"},  // ESC erases what is shown
                      FieldCase{"\b\r", 3, kAsTyped, "", ""},                  // backspace on nothing
                      FieldCase{"ab\x7f"
                                "c\r",
                                3, kAsTyped, "ac", "ab\b \bc"},                  // DEL is backspace
                      FieldCase{"ab1\r", 3, FieldLetters::Upper, "AB1", "AB1"},  // upper case asked for
                      FieldCase{std::string("\x01\0z\r", 4), 5, kAsTyped, "\x01z",
                                "\x01z"}));  // controls kept, NUL not

TEST_F(DriverTest, ReadFieldIgnoresLocalKeysWithoutCharacters) {
  ASSERT_TRUE(start({.port = 0}));
  fake.keys().pressScan(scan::kLeft);
  fake.keys().pressScan(scan::kF1);
  fake.keys().type("a\r");
  std::string result = driver.readField("? ", 14, 0, 3);
  EXPECT_EQ(result, "a");
  EXPECT_EQ(row(1).substr(0, 6), "? a   ");
}

struct PurgeCase {
  int port;
  bool fossil;
  int flushes, purges;
};

class PurgeInput : public DriverTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(PurgeInput, EmptiesTheLineAndTheLocalKeyboard) {
  const PurgeCase& c = GetParam();
  ASSERT_TRUE(start({.port = c.port, .fossil = c.fossil}));
  fake.keys().type("abc");
  fake.keys().pressAlt(scan::kAltX);
  fake.comm.callerTypes("xyz");
  driver.purgeInput();
  EXPECT_EQ(fake.keys().pending(), 0u);
  EXPECT_EQ(fake.comm.flushCount, c.flushes);
  EXPECT_EQ(fake.comm.purgeCount, c.purges);
}

INSTANTIATE_TEST_SUITE_P(Modes, PurgeInput,
                         ::testing::Values(PurgeCase{0, false, 0, 0}, PurgeCase{1, false, 1, 0},
                                           PurgeCase{1, true, 0, 1}));

}  // namespace
}  // namespace kivot::test
