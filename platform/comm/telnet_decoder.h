#pragma once
// The receiving half of a telnet connection that a BBS answered and handed to the door. Data bytes
// come out as the caller typed them; commands, option negotiation and subnegotiation are taken out
// of the stream, and CR NUL and CR LF arrive as a single CR. All state lives in the object, so
// input may arrive in chunks split anywhere.
//
// Negotiation: the BBS has already agreed the options of the session before the door starts, and
// the door must hand the connection back the way it found it. So the decoder assumes the usual
// BBS session (we echo, suppress go-ahead and send binary; the client suppresses go-ahead and sends
// binary), agrees to keep or restore those options, refuses every other one, and never answers a
// request for the state an option is already in (the loop rule of telnet negotiation).

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivot {

namespace telnet {
inline constexpr std::uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253,
                              kDont = 254, kIac = 255;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetDecoder {
 public:
  TelnetDecoder();

  // Decodes one chunk: the caller's data is appended to `data`, our answers to the client's
  // negotiation (to be sent as they are, not escaped) to `replies`.
  void decode(std::string_view input, std::string& data, std::string& replies);

  // Output for a telnet connection: every 255 doubled.
  static std::string escape(std::string_view bytes);

  // Option states as the decoder believes them (for tests and for the curious).
  bool localOption(std::uint8_t option) const { return local_[option]; }
  bool remoteOption(std::uint8_t option) const { return remote_[option]; }

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };

  void step(std::uint8_t b, std::string& data, std::string& replies);
  void command(std::uint8_t verb, std::uint8_t option, std::string& replies);
  void dataByte(std::uint8_t b, std::string& data);

  State state_ = State::Data;
  std::uint8_t verb_ = 0;    // WILL, WONT, DO or DONT waiting for its option byte
  bool afterCr_ = false;     // the last data byte was CR: a NUL or LF right after it is dropped
  std::bitset<256> local_;   // options we perform (the client's DO / DONT)
  std::bitset<256> remote_;  // options the client performs (its WILL / WONT)
};

}  // namespace kivot
