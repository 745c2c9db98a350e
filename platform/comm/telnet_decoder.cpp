#include "platform/comm/telnet_decoder.h"

namespace kivot {

using namespace telnet;

namespace {

constexpr std::uint8_t kCr = 13, kLf = 10, kNul = 0;

// The options we offer at the start, and the only ones we agree to.
constexpr std::uint8_t kOurOptions[] = {kEcho, kSuppressGoAhead, kBinary};
constexpr std::uint8_t kTheirOptions[] = {kSuppressGoAhead, kBinary};

template <std::size_t N>
std::bitset<256> optionSet(const std::uint8_t (&options)[N]) {
  std::bitset<256> set;
  for (auto o : options) set.set(o);
  return set;
}

}  // namespace

TelnetDecoder::TelnetDecoder() : options_(optionSet(kOurOptions), optionSet(kTheirOptions)) {}

// In the order a client expects them: echo and go-ahead first (they decide its line mode), binary
// last.
void TelnetDecoder::offerSession(std::string& replies) {
  options_.ask(OptionSide::Ours, kEcho, true, replies);
  options_.ask(OptionSide::Ours, kSuppressGoAhead, true, replies);
  options_.ask(OptionSide::Theirs, kSuppressGoAhead, true, replies);
  options_.ask(OptionSide::Ours, kBinary, true, replies);
  options_.ask(OptionSide::Theirs, kBinary, true, replies);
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
        if (b == kAyt) replies += kAreYouThereAnswer;
        state_ = State::Data;  // NOP, GA, break and the rest: nothing for the door
      }
      break;
    case State::Option:
      options_.receive(verb_, b, replies);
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

std::string TelnetDecoder::escape(std::string_view bytes) {
  std::string out;
  appendEscaped(out, bytes);
  return out;
}

void TelnetDecoder::appendEscaped(std::string& out, std::string_view bytes) {
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t iac = bytes.find(static_cast<char>(kIac), from);
    if (iac == std::string_view::npos) {
      out.append(bytes.substr(from));
      return;
    }
    out.append(bytes.substr(from, iac + 1 - from));
    out.push_back(static_cast<char>(kIac));
    from = iac + 1;
  }
}

}  // namespace kivot
