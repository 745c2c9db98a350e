#include "tests/fakes/fakes.h"

#include <stdexcept>

namespace kivot::fake {

std::optional<BiosKey> FakeKeyboard::peekKey() {
  if (keys_.empty()) return std::nullopt;
  return keys_.front();
}

std::optional<BiosKey> FakeKeyboard::readKey() {
  if (keys_.empty()) return std::nullopt;
  BiosKey k = keys_.front();
  keys_.pop_front();
  return k;
}

void FakeKeyboard::type(std::string_view text) {
  for (char c : text) press({static_cast<std::uint8_t>(c), 0, false});
}

std::uint16_t FakeComm::fossilProbe(int) { return fossilAnswers ? kFossilSignature : 0; }

void FakeComm::openPort(int port, int& portStatus, int, int, long, int, bool fossil) {
  ++openCount;
  openedPort = port;
  openedFossil = fossil;
  open = port != 0;
  portStatus = 0;
}

void FakeComm::closePort() {
  ++closeCount;
  open = false;
}

void FakeComm::flushInput() {
  ++flushCount;
  input.clear();
}

void FakeComm::fossilPurgeInput(int) {
  ++purgeCount;
  input.clear();
}

bool FakeComm::dataWaiting() { return open && !input.empty(); }

std::uint8_t FakeComm::readChar() {
  if (!dataWaiting()) return 0;
  auto c = static_cast<std::uint8_t>(input.front());
  input.erase(0, 1);
  return c;
}

void FakeComm::writeText(std::string_view bytes) {
  if (open && !lost) sent.append(bytes);
}

int FakeConsole::runCommandInterpreter(std::string_view intro) {
  shellIntro = intro;
  ++shells;
  if (onShell) onShell();
  return shellResult;
}

void FakeWaiter::at(std::int64_t atMicros, std::function<void()> action) {
  events_.emplace(atMicros, std::move(action));
}

void FakeWaiter::after(std::int64_t ms, std::function<void()> action) {
  at(clock_.elapsedMicros() + ms * 1000, std::move(action));
}

bool FakeWaiter::inputReady() { return console_.keyboard().peekKey().has_value() || comm_.dataWaiting(); }

void FakeWaiter::advanceTo(std::int64_t target, const std::function<bool()>& ready) {
  for (;;) {
    if (clock_.elapsedMicros() > limitMicros) throw std::runtime_error("fake time limit passed: a wait never ends");
    auto next = events_.begin();
    if (next == events_.end() || next->first > target) break;
    if (next->first > clock_.elapsedMicros()) clock_.setMicros(next->first);
    auto action = std::move(next->second);
    events_.erase(next);
    action();
    if (ready && ready()) return;
  }
  if (target > clock_.elapsedMicros()) clock_.setMicros(target);
}

void FakeWaiter::waitForInput(int timeoutMs) { wait(timeoutMs, false); }

void FakeWaiter::waitForInputOrChange(int timeoutMs) { wait(timeoutMs, true); }

void FakeWaiter::wait(int timeoutMs, bool withWatch) {
  ++waits;
  console_.present();
  const bool lostBefore = comm_.carrierLost(), goneBefore = console_.terminalGone();
  auto ready = [&] {
    return inputReady() || (withWatch && watch_ && watch_->pending != 0) || (!lostBefore && comm_.carrierLost()) ||
           (!goneBefore && console_.terminalGone());
  };
  if (ready()) return;
  auto start = clock_.elapsedMicros();
  advanceTo(start + static_cast<std::int64_t>(timeoutMs < 0 ? 0 : timeoutMs) * 1000, ready);
  waitedMicros += clock_.elapsedMicros() - start;
}

void FakeWaiter::waitForLine(int timeoutMs) {
  ++waits;
  console_.present();
  // As on the host, a signal that asks the program to end ends the wait too.
  auto done = [this] { return comm_.dataWaiting() || comm_.carrierLost() || endSignal != 0; };
  if (done()) return;
  auto start = clock_.elapsedMicros();
  advanceTo(start + static_cast<std::int64_t>(timeoutMs < 0 ? 0 : timeoutMs) * 1000, done);
  waitedMicros += clock_.elapsedMicros() - start;
}

void FakeWaiter::sleepMs(int ms) {
  ++sleeps;
  console_.present();
  auto start = clock_.elapsedMicros();
  advanceTo(start + static_cast<std::int64_t>(ms < 0 ? 0 : ms) * 1000, nullptr);
  waitedMicros += clock_.elapsedMicros() - start;
}

}  // namespace kivot::fake
