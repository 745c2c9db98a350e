#pragma once
// The one rule for letters' case, as DOS had it for names and the PC's programs for text: only A
// to Z and a to z have a case; every other byte (digits, signs, CP437's letters above 127, the
// bytes of UTF-8) is itself in either. DOS names are matched by it (a path's components, a
// directory's names, the names the file watch waits for, a drop file's name, a name set aside),
// and so is every other text the programs take in any case (a host name, a setting, a URL's
// scheme), so that no locale of the host changes what matches.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivot::files {

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool isAsciiLetter(char c) { return asciiUpper(c) >= 'A' && asciiUpper(c) <= 'Z'; }

inline std::string upperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

inline std::string lowerCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

constexpr bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && sameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace kivot::files
