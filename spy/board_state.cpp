#include "spy/board_state.h"

#include <algorithm>

#include "formats/cp437.h"
#include "online/online_message.h"
#include "platform/spy/spy_messages.h"

namespace kivot::spy {

namespace {

constexpr std::uint8_t kEnter = 13, kEsc = 27, kBackspace = 8, kDel = 127;
constexpr int kPage = 10;  // rows a PgUp or PgDn moves

std::string nodeText(int node) { return std::to_string(node); }

BoardAction action(BoardAction::Kind kind, int node = 0) {
  BoardAction a;
  a.kind = kind;
  a.node = node;
  return a;
}

}  // namespace

void BoardState::setRows(std::vector<NodeRow> rows) {
  const int node = chosen() ? chosen()->node : 0;
  rows_ = std::move(rows);
  auto same = std::find_if(rows_.begin(), rows_.end(), [&](const NodeRow& r) { return r.node == node; });
  chosen_ = same != rows_.end() ? static_cast<int>(same - rows_.begin())
                                : std::clamp(chosen_, 0, std::max(static_cast<int>(rows_.size()) - 1, 0));
}

const NodeRow* BoardState::chosen() const {
  if (rows_.empty()) return nullptr;
  return &rows_[static_cast<std::size_t>(chosen_)];
}

int BoardState::firstShown(int visible) {
  visible = std::max(visible, 1);
  if (chosen_ < first_) first_ = chosen_;
  if (chosen_ >= first_ + visible) first_ = chosen_ - visible + 1;
  first_ = std::clamp(first_, 0, std::max(static_cast<int>(rows_.size()) - visible, 0));
  return first_;
}

void BoardState::choose(int index) {
  if (rows_.empty()) return;
  chosen_ = std::clamp(index, 0, static_cast<int>(rows_.size()) - 1);
}

void BoardState::typedDigit(int digit, std::int64_t nowMs) {
  const int highest = rows_.empty() ? 0 : rows_.back().node;
  const bool goesOn = number_ > 0 && nowMs - numberAtMs_ < kNumberGapMs;
  number_ = goesOn && number_ * 10 + digit <= highest ? number_ * 10 + digit : digit;
  numberAtMs_ = nowMs;
  auto row = std::find_if(rows_.begin(), rows_.end(), [&](const NodeRow& r) { return r.node == number_; });
  if (row != rows_.end())
    chosen_ = static_cast<int>(row - rows_.begin());
  else
    say("no node " + nodeText(number_) + " on the board");
}

const NodeRow* BoardState::withDoor(std::string_view forWhat) {
  const NodeRow* row = chosen();
  if (!row) return nullptr;
  if (row->door) return row;
  say("no door runs on node " + nodeText(row->node) + ": " + std::string(forWhat) + " goes through the door");
  return nullptr;
}

BoardAction BoardState::key(const BiosKey& key, std::int64_t nowMs) {
  status_.clear();
  switch (mode_) {
    case BoardMode::Browse:
      return browseKey(key, nowMs);
    case BoardMode::Compose:
      return composeKey(key);
    case BoardMode::ConfirmHangUp:
      return confirmKey(key);
  }
  return {};
}

BoardAction BoardState::browseKey(const BiosKey& key, std::int64_t nowMs) {
  if (key.alt) return {};
  if (key.ch == 0) {
    switch (key.scan) {
      case scan::kUp:
        choose(chosen_ - 1);
        break;
      case scan::kDown:
        choose(chosen_ + 1);
        break;
      case scan::kPgUp:
        choose(chosen_ - kPage);
        break;
      case scan::kPgDn:
        choose(chosen_ + kPage);
        break;
      case scan::kHome:
        choose(0);
        break;
      case scan::kEnd:
        choose(static_cast<int>(rows_.size()) - 1);
        break;
      default:
        break;
    }
    return {};
  }
  const char c = static_cast<char>(key.ch);
  if (c >= '0' && c <= '9') {
    typedDigit(c - '0', nowMs);
    return {};
  }
  number_ = 0;
  switch (c) {
    case kEnter:
    case 'C':
    case 'c':
      if (const NodeRow* row = withDoor("watching")) {
        BoardAction watch = action(BoardAction::Kind::Watch, row->node);
        watch.chat = c != kEnter;
        return watch;
      }
      return {};
    case 'M':
    case 'm':
      if (const NodeRow* row = chosen()) {
        // As the door's own send, which asks the node's record who is on.
        if (row->recorded)
          startCompose(row->node, row->caller);
        else
          say("nobody is on node " + nodeText(row->node));
      }
      return {};
    case 'A':
    case 'a':
      if (std::any_of(rows_.begin(), rows_.end(), [](const NodeRow& r) { return r.recorded; }))
        startCompose(0, {});
      else
        say("nobody is on line");
      return {};
    case 'H':
    case 'h':
      if (withDoor("a hang-up")) mode_ = BoardMode::ConfirmHangUp;
      return {};
    case '+':
    case '=':
    case '-':
      if (const NodeRow* row = withDoor("the time")) {
        BoardAction ask = action(BoardAction::Kind::Ask, row->node);
        ask.ask = c == '-' ? kAskLessTime : kAskMoreTime;
        return ask;
      }
      return {};
    case 'Q':
    case 'q':
    case kEsc:
      return action(BoardAction::Kind::Quit);
    default:
      return {};
  }
}

BoardAction BoardState::confirmKey(const BiosKey& key) {
  mode_ = BoardMode::Browse;
  const NodeRow* row = chosen();
  if (!row || (key.ch != 'y' && key.ch != 'Y')) {
    say("no hang-up");
    return {};
  }
  BoardAction ask = action(BoardAction::Kind::Ask, row->node);
  ask.ask = kAskHangUp;
  return ask;
}

void BoardState::startCompose(int node, std::string recipient) {
  mode_ = BoardMode::Compose;
  compose_ = {node, std::move(recipient), {}, {}};
}

BoardAction BoardState::composeKey(const BiosKey& key) {
  if (key.ch == kEsc) {
    mode_ = BoardMode::Browse;
    say("the message was not sent");
    return {};
  }
  if (key.ch == kEnter) {
    if (compose_.line.empty()) return finishCompose();
    compose_.lines.push_back(std::move(compose_.line));
    compose_.line.clear();
    if (compose_.lines.size() == online::kMessageLines) return finishCompose();
    return {};
  }
  if (key.ch == kBackspace || key.ch == kDel) {
    if (!compose_.line.empty()) compose_.line.pop_back();
    return {};
  }
  // Only printable characters, as the door's editor takes them.
  if (key.alt || key.ch == 0 || isControlCode(key.ch) || compose_.line.size() >= online::kMessageLineWidth) return {};
  compose_.line += static_cast<char>(key.ch);
  return {};
}

BoardAction BoardState::finishCompose() {
  mode_ = BoardMode::Browse;
  if (compose_.lines.empty()) {
    say("nothing to send");
    return {};
  }
  BoardAction send = action(BoardAction::Kind::Send, compose_.node);
  send.toAll = compose_.node == 0;
  send.body = std::move(compose_.lines);
  send.body.emplace_back();
  compose_ = {};
  return send;
}

}  // namespace kivot::spy
