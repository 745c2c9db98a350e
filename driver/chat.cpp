// Chat between the SysOp and the caller: both type, both see everything, each in a colour of
// their own, until the SysOp presses ESC. Lines wrap by words at column 80.

#include "driver/driver_state.h"

namespace kivot {

namespace {
constexpr std::size_t kChatLineWidth = 80;
enum class Typist { None, Sysop, Caller };
}  // namespace

void Driver::chat() {
  State& s = *state_;
  Keyboard& keyboard = platform_.console.keyboard();
  s.tables.num(entry::kChatOn) = 1;
  beginNotice();
  sendLine(str(text::kChatStart));
  showLocal(str(text::kChatLocalHint));
  sendLine(str(text::kChatBlankLine));
  purgeInput();

  Typist typist = Typist::None;
  std::string line;
  for (;;) {
    // Each pass blocks until a key, a caller byte or the moment Time check next acts.
    platform_.waiter.waitForInput(msUntilDriverActs());
    pollSysopKeys();
    giveDueWarning();

    // A local key first; a caller byte that arrived with it stays queued for the next pass.
    // While Alt is held the key belongs to the poll above, never to the chat.
    std::string key = altHeld(keyboard) ? std::string() : readLocalKey();
    if (!key.empty()) {
      if (typist != Typist::Sysop) sendText(str(text::kSysopColour));
      typist = Typist::Sysop;
    } else {
      key = readCallerKey();
      if (!key.empty()) {
        if (typist != Typist::Caller) sendText(str(text::kCallerColour));
        typist = Typist::Caller;
      }
    }

    if (key.size() == 2) continue;  // a local key without a character
    if (key.size() == 1 && key[0] == ctl::kEsc) {
      if (typist == Typist::Sysop) break;
      continue;  // ESC from the caller never ends chat
    }
    chatKey(key, line);
  }

  sendLine(str(text::kChatEnd));
  s.tables.num(entry::kChatOn) = 0;
  ++s.sysopSessions;
  endNotice();
}

void Driver::chatKey(std::string_view key, std::string& line) {
  if (key == "\r") {
    line.clear();
    newLines(1);
    return;
  }
  if (key.size() == 1 && key[0] == ctl::kBackspace) {
    if (!line.empty()) {
      line.pop_back();
      eraseBack(1);
    }
    return;
  }
  // The empty key still goes through Send text, whose Time check keeps the limit and the
  // minutes on the status bar running while nobody types.
  line += key;
  if (line.size() < kChatLineWidth) {
    sendText(key);
    return;
  }
  const std::size_t blank = line.rfind(' ');
  if (blank == std::string::npos) {
    line.clear();
    sendText(key);
    return;
  }
  // Move the last word, with the new character, to the next line.
  const int p = static_cast<int>(blank) + 1;
  eraseBack(79 - p);
  newLines(1);
  line.erase(0, static_cast<std::size_t>(p));
  sendText(line);
}

}  // namespace kivot
