#pragma once
// Telnet option negotiation by the Q method of RFC 1143: for each option and each side of the
// connection a state (NO, YES, WANTNO, WANTYES) and a one-request queue (EMPTY, OPPOSITE), so that
// negotiation never loops and no request is answered twice, whoever asked first. "Ours" are the
// options this end performs (the client asks with DO / DONT, we answer WILL / WONT); "theirs" are
// the options the client performs (WILL / WONT from it, DO / DONT from us).

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace kivot {

namespace telnet {
inline constexpr std::uint8_t kSe = 240, kAyt = 246, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254,
                              kIac = 255;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;
}  // namespace telnet

enum class OptionSide { Ours, Theirs };
enum class OptionState : std::uint8_t { No, Yes, WantNo, WantYes };

class TelnetOptions {
 public:
  // The options we agree to perform, and those we agree to let the client perform; every other
  // request to enable is refused.
  TelnetOptions(std::bitset<256> oursAllowed, std::bitset<256> theirsAllowed);

  // The client's WILL, WONT, DO or DONT for `option`; what we answer is appended to `replies`.
  void receive(std::uint8_t verb, std::uint8_t option, std::string& replies);
  // We ask for the option on `side` to be switched on or off. A request that contradicts one still
  // under way is queued; one that repeats the current state or a request under way is dropped.
  void ask(OptionSide side, std::uint8_t option, bool enable, std::string& replies);

  OptionState state(OptionSide side, std::uint8_t option) const { return of(side, option).state; }
  bool queued(OptionSide side, std::uint8_t option) const { return of(side, option).opposite; }
  bool enabled(OptionSide side, std::uint8_t option) const { return state(side, option) == OptionState::Yes; }

  // One move of the state machine (public for the tables in the source file).
  enum class Send : std::uint8_t { Nothing, Yes, No };
  struct Step {
    OptionState to;
    bool opposite;
    Send send;
  };

 private:
  struct Option {
    OptionState state = OptionState::No;
    bool opposite = false;  // the queue: once this negotiation ends, ask for the other state
  };
  const Option& of(OptionSide side, std::uint8_t option) const {
    return (side == OptionSide::Ours ? ours_ : theirs_)[option];
  }
  Option& of(OptionSide side, std::uint8_t option) { return (side == OptionSide::Ours ? ours_ : theirs_)[option]; }
  void apply(OptionSide side, std::uint8_t option, const Step& step, std::string& replies);

  std::bitset<256> oursAllowed_, theirsAllowed_;
  std::array<Option, 256> ours_{}, theirs_{};
};

}  // namespace kivot
