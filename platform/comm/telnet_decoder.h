#pragma once
// The door's end of a telnet connection, as a pure object: bytes from the client go in, in any
// chunks; the caller's data and our answers come out. Commands, option negotiation and
// subnegotiation are taken out of the data, CR NUL and CR LF arrive as a single CR, and "are you
// there" is answered with a short visible text. All state lives in the object, so input may be
// split anywhere.
//
// Negotiation (RFC 1143, telnet_options.h): at the start the door offers the session it needs
// (we echo, suppress go-ahead and send binary for CP437's eight bits; the client suppresses
// go-ahead and sends binary), so that a plain acceptor is enough; a client or a BBS that has
// agreed already causes no loop and no second answer. Every other option is refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/comm/telnet_options.h"

namespace kivot {

class TelnetDecoder {
 public:
  // Sent into the data stream when the client asks "are you there".
  static constexpr std::string_view kAreYouThereAnswer = "\r\n[Yes]\r\n";

  TelnetDecoder();

  // Our offers for the session, appended to `replies` (sent as they are, not escaped).
  void offerSession(std::string& replies);

  // Decodes one chunk: the caller's data is appended to `data`, our answers to the client's
  // commands (to be sent as they are, not escaped) to `replies`.
  void decode(std::string_view input, std::string& data, std::string& replies);

  // Output for a telnet connection: every 255 doubled.
  static std::string escape(std::string_view bytes);
  static void appendEscaped(std::string& out, std::string_view bytes);

  // Whether we perform the option, and whether the client does (agreed by both).
  bool localOption(std::uint8_t option) const { return options_.enabled(OptionSide::Ours, option); }
  bool remoteOption(std::uint8_t option) const { return options_.enabled(OptionSide::Theirs, option); }

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };

  void step(std::uint8_t b, std::string& data, std::string& replies);
  void dataByte(std::uint8_t b, std::string& data);

  State state_ = State::Data;
  std::uint8_t verb_ = 0;  // WILL, WONT, DO or DONT waiting for its option byte
  bool afterCr_ = false;   // the last data byte was CR: a NUL or LF right after it is dropped
  TelnetOptions options_;
};

}  // namespace kivot
