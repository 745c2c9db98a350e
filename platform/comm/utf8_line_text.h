#pragma once
// The two directions of a UTF-8 call, CP437 on the door's side:
//
// - Utf8LineOutput turns each byte 128-255 that the caller sees as a character into its UTF-8
//   form; bytes below 128 are the same in both (ANSI sequences need no care). On an AVATAR call
//   it follows the command structure: the parameters of ^V commands (attributes, positions,
//   counts, a ^V^Y pattern with its length) pass as they are, while the character of ^Y and the
//   fill character of ^V^M are shown and so converted. A command cut between two writes resumes.
// - Utf8LineInput assembles what a terminal types, a byte at a time as reads deliver it, into
//   CP437 keys: a UTF-8 character is one key, '?' where CP437 has no printable form. Bytes that
//   form no UTF-8 character are dropped whole on a UTF-8 call (never half taken); on a CP437 call
//   they are the CP437 characters they always were, so a CP437 terminal types as ever and a UTF-8
//   one that reaches a CP437 call (a BBS that passes its callers' keys through) types its accents.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivot {

class Utf8LineOutput {
 public:
  explicit Utf8LineOutput(bool avatar) : avatar_(avatar) {}

  // Appends the converted bytes to out.
  void convert(std::string_view cp437, std::string& out);

 private:
  void text(std::uint8_t b, std::string& out);

  bool avatar_;
  bool command_ = false;          // a ^V came: the command byte is next
  const char* params_ = nullptr;  // what the parameter bytes still due are (formats/avatar.h)
  int raw_ = 0;                   // bytes still to pass as they are (a ^V^Y pattern and its count)
};

// What becomes of bytes that form no UTF-8 character.
enum class StrayBytes { Dropped, KeptAsCp437 };

class Utf8LineInput {
 public:
  explicit Utf8LineInput(StrayBytes stray = StrayBytes::Dropped) : stray_(stray) {}

  // Takes one byte from the line; appends the keys it completes, if any, to keys.
  void push(std::uint8_t byte, std::string& keys);
  // True while the start of a character waits for its next byte.
  bool holding() const { return size_ > 0; }
  // The start of a character that no more of it followed: its bytes as CP437 keys where strays
  // are kept, else forgotten.
  void release(std::string& keys);
  // Forgets a character begun (input purged, line closed).
  void reset() { size_ = 0; }

 private:
  StrayBytes stray_;
  char pending_[4]{};
  std::size_t size_ = 0;
};

}  // namespace kivot
