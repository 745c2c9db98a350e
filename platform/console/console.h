#pragma once
// The SysOp's local screen and keyboard. On the host it is the terminal of standard input and
// output when they are a terminal that does not carry the caller; otherwise the program runs
// headless: the text screen is kept but drawn nowhere, no local key ever arrives, and messages
// for the SysOp also go to standard error.

#include <string>
#include <string_view>

#include "platform/keyboard/keyboard.h"
#include "platform/screen/text_screen.h"

namespace kivot {

class Console {
 public:
  virtual ~Console() = default;
  virtual TextScreen& screen() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual bool headless() const = 0;
  // Draws what changed on the text screen since the last draw (nothing when headless).
  virtual void present() = 0;
  // Sounds the console's bell.
  virtual void bell() = 0;
  // A program whose screen is no use in part (the editor: a box off the terminal would still take
  // its keys) names the least terminal it needs. On a smaller one the console shows, in place of
  // the screen, a note of what `program` needs, until the terminal is resized to fit (a resize
  // ends the wait, and the next present draws the screen whole again). Without it, whatever part
  // of the screen fits is drawn.
  virtual void requireSize(int rows, int cols, std::string_view program) { (void)rows, (void)cols, (void)program; }
  // False while the last present() showed that note instead of the screen: a key read now answers
  // nothing the SysOp can see.
  virtual bool showsScreen() const { return true; }
  // A message for the SysOp that also reaches standard error when headless (CP437 text).
  virtual void sysopNote(std::string_view text) = 0;
  // A message that must outlast the screen it is shown on (the error report): as sysopNote, and
  // where the console draws on a terminal, written to standard error too once the terminal is
  // given back, so the SysOp still finds it when the program has ended.
  virtual void lastingNote(std::string_view text) { sysopNote(text); }
  // True once the terminal the console drew on has gone (hung up, the window closed); the console
  // is headless since. False for a console that never had one.
  virtual bool terminalGone() const { return false; }
  // Hands the terminal to the command interpreter (COMSPEC, else SHELL, else /bin/sh) in cooked
  // mode on the normal screen, waits until it ends and takes the terminal back; the next present
  // draws the screen whole. `intro`
  // (CP437, may hold line ends) is shown on the normal screen first, where the SysOp sees it above
  // the interpreter's prompt. Returns the interpreter's exit status, or -1 when it could not be
  // started.
  virtual int runCommandInterpreter(std::string_view intro) = 0;
  int runCommandInterpreter() { return runCommandInterpreter({}); }
};

}  // namespace kivot
