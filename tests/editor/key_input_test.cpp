// Waiting for the SysOp's key when the console terminal goes away.
#include <gtest/gtest.h>

#include "editor/key_input.h"
#include "tests/fakes/fakes.h"

namespace kivot::editor::test {
namespace {

// As on the host: a terminal that has hung up is found, and the console turns headless, only
// when the screen is drawn.
class HungUpConsole final : public Console {
 public:
  explicit HungUpConsole(fake::FakeConsole& inner) : inner_(inner) {}
  TextScreen& screen() override { return inner_.screen(); }
  Keyboard& keyboard() override { return inner_.keyboard(); }
  bool headless() const override { return gone_; }
  void present() override {
    inner_.present();
    gone_ = true;
  }
  void bell() override { inner_.bell(); }
  void sysopNote(std::string_view text) override { inner_.sysopNote(text); }
  int runCommandInterpreter(std::string_view intro) override { return inner_.runCommandInterpreter(intro); }

 private:
  fake::FakeConsole& inner_;
  bool gone_ = false;
};

TEST(WaitForKey, ATerminalFoundGoneWhenDrawnEndsTheRunWithoutWaiting) {
  fake::FakePlatform p;
  HungUpConsole console(p.console);
  Platform platform{p.clock, p.waiter, console, p.comm};
  EXPECT_THROW(waitForKey(platform), ProgramEnd);
  EXPECT_EQ(p.waiter.waitedMicros, 0);
}

}  // namespace
}  // namespace kivot::editor::test
