#include "platform/comm/utf8_line_text.h"

#include <cstring>

#include "formats/avatar.h"
#include "formats/cp437.h"
#include "formats/utf8.h"

namespace kivot {

namespace {

// Bytes below 128 are the same in both (appendUtf8 would turn control codes into their glyphs).
void appendChar(std::uint8_t b, std::string& out) {
  if (b < 0x80)
    out.push_back(static_cast<char>(b));
  else
    appendUtf8(out, b);
}

}  // namespace

void Utf8LineOutput::text(std::uint8_t b, std::string& out) {
  if (avatar_ && b == avatar::kLead) {
    command_ = true;
  } else if (avatar_ && b == avatar::kRepeat) {
    params_ = avatar::kRepeatParameters;
  } else if (b >= 0x80) {
    appendChar(b, out);
    return;
  }
  out.push_back(static_cast<char>(b));
}

void Utf8LineOutput::convert(std::string_view cp437, std::string& out) {
  out.reserve(out.size() + cp437.size() + cp437.size() / 2);
  for (char ch : cp437) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (raw_ > 0) {
      --raw_;
      out.push_back(ch);
    } else if (params_ != nullptr && *params_ != '\0') {
      const char kind = *params_++;
      if (kind == 'c') {
        appendChar(b, out);
      } else {
        out.push_back(ch);
        if (kind == 'L') raw_ = b + 1;
      }
    } else if (command_) {
      command_ = false;
      const char* params = b < avatar::kCommandParameters.size() ? avatar::kCommandParameters[b] : nullptr;
      if (params != nullptr) {
        params_ = params;
        out.push_back(ch);
      } else {
        text(b, out);  // no command: an ordinary byte after all
      }
    } else {
      text(b, out);
    }
  }
}

void Utf8LineInput::push(std::uint8_t byte, std::string& keys) {
  pending_[size_++] = static_cast<char>(byte);
  while (size_ > 0) {
    const Utf8Step step = decodeUtf8Step(std::string_view(pending_, size_));
    if (step.kind == Utf8Step::Kind::Incomplete) return;
    if (step.kind == Utf8Step::Kind::Invalid && stray_ == StrayBytes::KeptAsCp437) {
      keys.append(pending_, step.length);
    } else if (step.kind == Utf8Step::Kind::Char) {
      if (step.codePoint < 0x80) {
        keys.push_back(static_cast<char>(step.codePoint));
      } else {
        // A character typed never becomes a control key, even one whose glyph it is.
        const int c = unicodeToCp437(step.codePoint);
        keys.push_back(c >= 0x80 ? static_cast<char>(c) : '?');
      }
    }
    size_ -= step.length;
    std::memmove(pending_, pending_ + step.length, size_);
  }
}

void Utf8LineInput::release(std::string& keys) {
  if (stray_ == StrayBytes::KeptAsCp437) keys.append(pending_, size_);
  size_ = 0;
}

}  // namespace kivot
