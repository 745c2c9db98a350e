#pragma once
// The door driver: everything between the door and the two people it serves. It turns the
// drop-file values into a running call, drives the caller's line, mirrors every byte on the local
// screen through its own terminal emulator, merges the two keyboards, enforces the time and
// inactivity limits, watches the carrier, keeps the status bar and carries out the SysOp's Alt
// keys. Every end from inside the driver (shutdown, hang-up, time-out, lost carrier) throws
// ProgramEnd, which unwinds to main.
//
// Keys are texts: one character, or character 0 followed by the scan code for a local key without
// a character; the empty text is no key.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/driver_tables.h"
#include "platform/platform.h"

namespace kivot {

class LocalScreen;

enum class ConnectionMode { Local = -1, Fossil = 0, Direct = 1 };

class Driver {
 public:
  explicit Driver(Platform& platform);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Start-up and end.
  void driverStartup(const DriverTables& tables, int& connectionMode, int flowControl, int& portStatus);
  [[noreturn]] void driverShutdown();

  // Output to the caller and the local screen.
  void sendText(std::string_view text);
  void sendLine(std::string_view text);
  void sendWithoutTimeCheck(std::string_view text);
  void sendToModem(std::string_view text);
  void beepCaller();
  void clearScreen();
  void setColour(int foreground, int background);
  void moveCursor(int row, int col);
  void eraseBack(int count);
  void newLines(int count);
  static std::string numberText(long value);
  static std::string& capitaliseName(std::string& name);

  // Input from both keyboards.
  std::string getKey();
  std::string waitForKey();
  bool inputWaiting();
  void readField(std::string_view prompt, std::string& result, int foreground, int background, int& maximum);
  void purgeInput();

  // Time limit, inactivity, carrier, status bar.
  void timeCheck();
  void statusRedraw();
  void clearStatusBar();
  void statusMessage(std::string_view text);
  void waitForInput();

  // SysOp keys, chat, shell, hang-up.
  void pollSysopKeys();
  void chat();
  void dosShell();
  void hangUp();

  // The local screen, which also records the caller's screen state.
  LocalScreen& localScreen();
  int currentAttribute() const;
  int cursorRow() const;
  int cursorCol() const;
  ConnectionMode connectionMode() const;
  int emulation() const;  // 0 ASCII, 1 ANSI, 2 and up AVATAR
  bool localMode() const;

 private:
  struct State;
  Platform& platform_;
  std::unique_ptr<State> state_;
};

}  // namespace kivot
