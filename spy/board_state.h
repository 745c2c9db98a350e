#pragma once
// The board's keys and what they lead to. A node number or the arrow keys choose a node; Enter
// watches it and C watches it with the chat open; M writes a message to its caller and A to every
// caller on line (the door's editor rules: up to 20 lines of 70 characters, a blank line ends and
// sends; to a caller the node's record names, as the door's own send asks the record); H hangs up its call after a y/N
// question; + and - give and take a minute; Q or Esc leaves. The state only decides: what is to be done comes back as
// an action for the board to carry out, so that a test drives the keys without a terminal, a door or a file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard/keyboard.h"
#include "spy/board_model.h"

namespace kivot::spy {

enum class BoardMode { Browse, Compose, ConfirmHangUp };

struct BoardAction {
  enum class Kind { None, Quit, Watch, Ask, Send };
  Kind kind = Kind::None;
  int node = 0;                   // Watch, Ask, Send to one node
  bool chat = false;              // Watch: with the chat open at once
  std::string ask;                // Ask: the SysOp key's word (spy_messages.h)
  bool toAll = false;             // Send: to every caller on line
  std::vector<std::string> body;  // Send: the lines as the door's editor takes them, an empty one last
};

// The message being written.
struct Compose {
  int node = 0;  // 0: to every caller on line
  std::string recipient;
  std::vector<std::string> lines;  // done
  std::string line;                // being typed
};

class BoardState {
 public:
  // The rows as they are now; the chosen node stays chosen while it has a row.
  void setRows(std::vector<NodeRow> rows);
  const std::vector<NodeRow>& rows() const { return rows_; }
  // The chosen node's row, or null when there is none.
  const NodeRow* chosen() const;
  BoardMode mode() const { return mode_; }
  const Compose& compose() const { return compose_; }

  // What the board says of the last key or action, until the next key ("nobody is on node 4").
  const std::string& status() const { return status_; }
  void say(std::string status) { status_ = std::move(status); }

  // nowMs: a steady clock's reading, for the digits of one node number typed together.
  BoardAction key(const BiosKey& key, std::int64_t nowMs);
  // Digits typed within this long of each other are one number.
  static constexpr std::int64_t kNumberGapMs = 1000;

  // The first row index to show in a window of `visible` rows that keeps the chosen node in sight.
  int firstShown(int visible);

 private:
  BoardAction browseKey(const BiosKey& key, std::int64_t nowMs);
  BoardAction composeKey(const BiosKey& key);
  BoardAction confirmKey(const BiosKey& key);
  void choose(int index);
  void typedDigit(int digit, std::int64_t nowMs);
  // The chosen row when its node's door runs; else says why and gives null.
  const NodeRow* withDoor(std::string_view forWhat);
  void startCompose(int node, std::string recipient);
  BoardAction finishCompose();

  std::vector<NodeRow> rows_;
  int chosen_ = 0;  // index into rows_
  int first_ = 0;   // of the window shown
  BoardMode mode_ = BoardMode::Browse;
  Compose compose_;
  std::string status_;
  int number_ = 0;
  std::int64_t numberAtMs_ = 0;
};

}  // namespace kivot::spy
