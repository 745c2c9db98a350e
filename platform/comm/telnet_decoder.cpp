#include "platform/comm/telnet_decoder.h"

#include <initializer_list>

namespace kivot {

using namespace telnet;

namespace {

constexpr std::uint8_t kCr = 13, kLf = 10, kNul = 0;

// The options of the session a BBS leaves us, and the only ones we agree to.
constexpr std::initializer_list<std::uint8_t> kLocalOptions = {kBinary, kEcho, kSuppressGoAhead};
constexpr std::initializer_list<std::uint8_t> kRemoteOptions = {kBinary, kSuppressGoAhead};

void reply(std::string& replies, std::uint8_t verb, std::uint8_t option) {
  replies.push_back(static_cast<char>(kIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

bool agreed(std::initializer_list<std::uint8_t> options, std::uint8_t option) {
  for (auto o : options) {
    if (o == option) return true;
  }
  return false;
}

}  // namespace

TelnetDecoder::TelnetDecoder() {
  for (auto o : kLocalOptions) local_.set(o);
  for (auto o : kRemoteOptions) remote_.set(o);
}

void TelnetDecoder::decode(std::string_view input, std::string& data, std::string& replies) {
  for (char ch : input) step(static_cast<std::uint8_t>(ch), data, replies);
}

void TelnetDecoder::step(std::uint8_t b, std::string& data, std::string& replies) {
  switch (state_) {
    case State::Data:
      if (b == kIac) {
        state_ = State::Iac;
      } else {
        dataByte(b, data);
      }
      break;
    case State::Iac:
      if (b == kIac) {
        dataByte(b, data);
        state_ = State::Data;
      } else if (b >= kWill) {
        verb_ = b;
        state_ = State::Option;
      } else if (b == kSb) {
        state_ = State::Sub;
      } else {
        state_ = State::Data;  // NOP, GA, AYT, break and the rest: nothing for the door
      }
      break;
    case State::Option:
      command(verb_, b, replies);
      state_ = State::Data;
      break;
    case State::Sub:
      if (b == kIac) state_ = State::SubIac;
      break;
    case State::SubIac:
      if (b == kIac) {
        state_ = State::Sub;  // an escaped 255 inside the subnegotiation
      } else if (b == kSe) {
        state_ = State::Data;
      } else {
        // A command where only IAC or SE belong: the subnegotiation was cut short; take the byte
        // as the command it is rather than swallowing the caller's input that follows.
        state_ = State::Iac;
        step(b, data, replies);
      }
      break;
  }
}

void TelnetDecoder::dataByte(std::uint8_t b, std::string& data) {
  bool skip = afterCr_ && (b == kNul || b == kLf);
  afterCr_ = b == kCr;
  if (!skip) data.push_back(static_cast<char>(b));
}

// WILL and WONT speak of what the client performs, DO and DONT of what we perform. A request for
// the state an option is already in goes unanswered: answering it is how negotiation loops start.
void TelnetDecoder::command(std::uint8_t verb, std::uint8_t option, std::string& replies) {
  bool ours = verb == kDo || verb == kDont;
  bool enable = verb == kWill || verb == kDo;
  auto& state = ours ? local_ : remote_;
  std::uint8_t yes = ours ? kWill : kDo, no = ours ? kWont : kDont;
  if (state[option] == enable) return;
  if (enable && !agreed(ours ? kLocalOptions : kRemoteOptions, option)) {
    reply(replies, no, option);
    return;
  }
  state[option] = enable;
  reply(replies, enable ? yes : no, option);
}

std::string TelnetDecoder::escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    out.push_back(c);
    if (static_cast<std::uint8_t>(c) == kIac) out.push_back(c);
  }
  return out;
}

}  // namespace kivot
