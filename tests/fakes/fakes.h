#pragma once
// Fakes of the platform for unit tests: a clock the test sets or that the waiter advances, a
// scripted keyboard, a serial-port kit that records what was sent and feeds what the caller
// typed, and a console with a real text screen. FakePlatform bundles them.
//
// Time only moves when something waits: FakeWaiter advances the clock by the wait's time-out, or
// up to the next scheduled event, runs that event (a key pressed, a byte from the caller, the
// carrier dropping) and returns.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kivot::fake {

class FakeClock final : public Clock {
 public:
  std::int64_t microsSinceMidnight() override { return now_ % kMicrosPerDay; }
  void setMicros(std::int64_t us) { now_ = us; }
  void setSeconds(double s) { now_ = static_cast<std::int64_t>(s * 1e6); }
  // Sets the clock to the first moment at which ticks() reads `t`.
  void setTicks(std::uint32_t t) { now_ = Clock::tickStartMicros(t); }
  void advanceMs(std::int64_t ms) { now_ += ms * 1000; }
  // Total microseconds since the fake's start, never wrapping (for the test's own bookkeeping).
  std::int64_t elapsedMicros() const { return now_; }

 private:
  std::int64_t now_ = 12LL * 3600 * 1000000;  // noon
};

class FakeKeyboard final : public Keyboard {
 public:
  std::optional<BiosKey> peekKey() override;
  std::optional<BiosKey> readKey() override;
  void press(BiosKey key) { keys_.push_back(key); }
  void type(std::string_view text);  // ordinary characters
  void pressScan(std::uint8_t scan) { press({0, scan, false}); }
  void pressAlt(std::uint8_t scan) { press({0, scan, true}); }
  std::size_t pending() const { return keys_.size(); }

 private:
  std::deque<BiosKey> keys_;
};

class FakeComm final : public Comm {
 public:
  std::uint16_t fossilProbe(int port) override;
  void openPort(int port, int& portStatus, int dataBits, int parity, long speed, int flowControl, bool fossil) override;
  void closePort() override;
  void setCarrierWatch(int on) override { carrierWatch = on; }
  void flushInput() override;
  void fossilPurgeInput(int port) override;
  bool dataWaiting() override;
  std::uint8_t readChar() override;
  void writeText(std::string_view bytes) override;
  void flushOutput() override { ++outputFlushes; }
  bool carrierLost() override { return open && lost; }
  void setDtr(bool on) override {
    if (!on && dtrLog.empty()) sentBeforeHangUp = sent;
    dtrLog.push_back(on);
  }
  bool hangsUpCaller() const override { return hangsUp; }

  // Script and record.
  void callerTypes(std::string_view bytes) { input.append(bytes); }
  std::string takeSent() {
    std::string s;
    s.swap(sent);
    return s;
  }

  bool fossilAnswers = false;  // the probe answers 1954h
  bool hangsUp = true;         // false: the line is the BBS's to hang up
  bool open = false;
  bool lost = false;
  int openedPort = -1;
  bool openedFossil = false;
  int openCount = 0, closeCount = 0, flushCount = 0, purgeCount = 0;
  int outputFlushes = 0;  // flushOutput calls (what was written is in `sent` at once)
  int carrierWatch = 0;
  std::vector<bool> dtrLog;
  std::string sentBeforeHangUp;  // `sent` when DTR first dropped: what a socket's caller still got
  std::string sent;              // every byte written while a port was open, in order
  std::string input;             // bytes the caller has typed and the door has not read
};

class FakeConsole final : public Console {
 public:
  TextScreen& screen() override { return screen_; }
  Keyboard& keyboard() override { return keyboard_; }
  bool headless() const override { return headless_; }
  void present() override { ++presents; }
  void bell() override { ++bells; }
  void sysopNote(std::string_view text) override { notes.emplace_back(text); }
  void lastingNote(std::string_view text) override {
    notes.emplace_back(text);
    lastingNotes.emplace_back(text);
  }
  bool terminalGone() const override { return gone_; }
  using Console::runCommandInterpreter;
  int runCommandInterpreter(std::string_view intro) override;

  FakeKeyboard& keys() { return keyboard_; }
  void setHeadless(bool h) { headless_ = h; }
  // The console's terminal goes away: headless from now on.
  void loseTerminal() {
    headless_ = true;
    gone_ = true;
  }

  int presents = 0, bells = 0, shells = 0;
  std::vector<std::string> notes;
  std::vector<std::string> lastingNotes;  // also in notes
  std::function<void()> onShell;          // runs "inside" the shell
  std::string shellIntro;                 // the intro the last shell was given
  int shellResult = 0;                    // what runCommandInterpreter returns (-1: could not start)

 private:
  TextScreen screen_;
  FakeKeyboard keyboard_;
  bool headless_ = false;
  bool gone_ = false;
};

// A watch whose changes the test makes: change() makes the tags of the watched files it names
// pending, as a write to them would; a wait for input or change ends while some are pending.
class FakeFileWatch final : public FileWatch {
 public:
  bool watchFiles(const std::vector<WatchedFile>& files) override {
    ++watchCalls;
    watched = files;
    return available;
  }
  unsigned takeChanges() override {
    unsigned p = pending;
    pending = 0;
    return p;
  }
  int pollFd() const override { return -1; }
  std::string whyUnwatched() const override { return available ? std::string() : "the fake watch is off"; }
  // A change `what` (change::k...) of the file the program named `dosPath`.
  void change(const std::string& dosPath, unsigned what = change::kAny) {
    if (!available) return;
    for (const WatchedFile& f : watched)
      if (f.dosPath == dosPath && (f.changes & what)) pending |= f.tag;
  }

  bool available = true;  // false: as where no watch can be had
  std::vector<WatchedFile> watched;
  unsigned pending = 0;
  int watchCalls = 0;
};

class FakeWaiter final : public Waiter {
 public:
  FakeWaiter(FakeClock& clock, FakeConsole& console, FakeComm& comm, FakeFileWatch* watch = nullptr)
      : clock_(clock), console_(console), comm_(comm), watch_(watch) {}

  // A wait ends as the host's does: at input, and at a carrier or terminal lost meanwhile (the
  // host's poll wakes at the hang-up).
  void waitForInput(int timeoutMs) override;
  void waitForInputOrChange(int timeoutMs) override;
  void waitForLine(int timeoutMs) override;
  void sleepMs(int ms) override;

  // Runs `action` when the fake time reaches `atMicros` (elapsedMicros of the clock) during a wait.
  void at(std::int64_t atMicros, std::function<void()> action);
  // Runs `action` after `ms` more milliseconds of waiting.
  void after(std::int64_t ms, std::function<void()> action);

  int endRequested() const override { return endSignal; }

  int waits = 0, sleeps = 0;
  int endSignal = 0;  // as if that signal had asked the program to end
  std::int64_t waitedMicros = 0;
  // A safety valve for tests: a wait after this much fake time throws (a loop that never ends).
  std::int64_t limitMicros = 48LL * 3600 * 1000000;

 private:
  bool inputReady();
  void wait(int timeoutMs, bool withWatch);
  // Advances until the target, or until input is ready when `ready` is given.
  void advanceTo(std::int64_t target, const std::function<bool()>& ready);

  FakeClock& clock_;
  FakeConsole& console_;
  FakeComm& comm_;
  FakeFileWatch* watch_;
  std::multimap<std::int64_t, std::function<void()>> events_;
};

// A clock that moves on `step` microseconds at every reading, as a real one does between two
// calls, and a waiter that moves it on: a sleep by its length, a wait for input by 1 ms (recording
// the longest wait asked for, then running onWait). Midnight can fall between two readings of one
// wait.
struct CreepingTime final : Clock, Waiter {
  CreepingTime(std::int64_t start, std::int64_t stepMicros) : now(start), step(stepMicros) {}
  std::int64_t microsSinceMidnight() override {
    now += step;
    return now % kMicrosPerDay;
  }
  void waitForInput(int ms) override {
    longestWaitMs = std::max(longestWaitMs, ms);
    now += 1000;
    if (onWait) onWait();
  }
  void sleepMs(int ms) override {
    sleptMs += ms;
    now += ms * 1000LL;
  }

  std::int64_t now;
  std::int64_t step;
  int longestWaitMs = 0;
  std::int64_t sleptMs = 0;
  std::function<void()> onWait;
};

struct FakePlatform {
  FakeClock clock;
  FakeConsole console;
  FakeComm comm;
  FakeFileWatch watch;
  FakeWaiter waiter{clock, console, comm, &watch};
  Platform platform{clock, waiter, console, comm, &watch};

  FakeKeyboard& keys() { return console.keys(); }
};

}  // namespace kivot::fake
