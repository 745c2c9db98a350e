#pragma once
// Every wait of the programs goes through a Waiter: it blocks (poll on the keyboard and the
// caller's line on the host) until input arrives or the time is up. Before it blocks, the console
// is drawn, so the screen is brought up to date once per wait, never per character.

namespace kivot {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns when a local key or a character from the caller may be waiting, or after timeoutMs
  // (0: just draw and look). It may return early; callers look again.
  virtual void waitForInput(int timeoutMs) = 0;
  // As waitForInput, for the caller's line alone: local keys stay queued and do not end it (the
  // wait for an answer from the caller's terminal).
  virtual void waitForLine(int timeoutMs) { waitForInput(timeoutMs); }
  // As waitForInput, and it also returns when the platform's file watch has changes to take.
  virtual void waitForInputOrChange(int timeoutMs) { waitForInput(timeoutMs); }
  // Sleeps for ms whatever arrives meanwhile (input stays queued).
  virtual void sleepMs(int ms) = 0;
  // From now on a signal that asks the program to end (SIGTERM, SIGINT, SIGHUP) ends the wait and
  // is reported by endRequested() rather than ending the program on the spot. Asked for once the
  // program can end the way every other end goes (the driver has started the call).
  virtual void answerEndRequests() {}
  // The signal that asked the program to end, 0 while none did.
  virtual int endRequested() const { return 0; }
};

}  // namespace kivot
