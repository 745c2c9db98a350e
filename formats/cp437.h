#pragma once
// Code page 437, the PC's character set. Every text of the system is CP437 bytes; only the edges
// convert to and from UTF-8: the terminal renderer, the keyboard decoder and a UTF-8 caller's line. Literals that hold
// box-drawing or other non-ASCII characters are written in UTF-8 in the source and turned into
// CP437 at compile time with the _cp437 suffix:  std::string box = "╒═╕"_cp437;

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivot {

// The Unicode character that the PC shows for each CP437 byte (0 to 31 and 127 as their glyphs).
// clang-format off
inline constexpr std::array<char16_t, 256> kCp437ToUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// The CP437 byte for a Unicode character, or -1 where the code page has none. Plain ASCII maps to
// itself; the glyphs of the control codes map back to their codes 1 to 31 and 127.
constexpr int unicodeToCp437(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int b = 1; b < 256; ++b)
    if (b != 0x20 && kCp437ToUnicode[static_cast<std::size_t>(b)] == cp) return b;
  return -1;
}

// A control code: 0 to 31 and 127. Whatever a SysOp or a caller types into a text takes every
// other byte and none of these (the editor's fields, --import, the door's message editor), so no
// text the door shows from a file can carry a line end, an escape sequence or an AVATAR code.
constexpr bool isControlCode(std::uint8_t b) { return b < 0x20 || b == 0x7F; }
constexpr bool isControlCode(char c) { return isControlCode(static_cast<std::uint8_t>(c)); }

// Appends the UTF-8 form of a Unicode character.
void appendUtf8CodePoint(std::string& out, char32_t cp);
// Appends the UTF-8 form of one CP437 byte.
void appendUtf8(std::string& out, std::uint8_t cp437);
// The whole text as UTF-8, every byte as the glyph the PC shows (screen cells, test output).
std::string cp437ToUtf8(std::string_view cp437);
// Text with line ends and escape sequences as a UTF-8 terminal needs it: bytes below 32 and 127
// unchanged, the rest as the characters the PC shows.
std::string cp437TextToUtf8(std::string_view cp437);
// UTF-8 to CP437; characters without a CP437 form, and each byte that starts no character (an
// overlong form included), become '?'.
std::string utf8ToCp437(std::string_view utf8);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <std::size_t N>
struct Cp437Bytes {
  char bytes[N]{};
  std::size_t size = 0;
};

// Decodes UTF-8 and maps each character; a character outside CP437 is a compile error.
template <std::size_t N>
consteval Cp437Bytes<N> toCp437(const Utf8Literal<N>& in) {
  Cp437Bytes<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {
    auto b = static_cast<unsigned char>(in.bytes[i]);
    char32_t cp = 0;
    int extra = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else {
      cp = b & 0x07;
      extra = 3;
    }
    ++i;
    for (int k = 0; k < extra; ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(in.bytes[i]) & 0x3F);
    int c = unicodeToCp437(cp);
    if (c < 0) throw "character has no CP437 form";
    out.bytes[out.size++] = static_cast<char>(c);
  }
  return out;
}

template <Utf8Literal S>
inline constexpr Cp437Bytes<sizeof(S.bytes)> kCp437Literal = toCp437(S);

}  // namespace detail

inline namespace literals {
// Keep the literal as the std::string_view it is: clang 14 crashes on a local std::string made
// from one alone (std::string s("═"_cp437)).
template <detail::Utf8Literal S>
constexpr std::string_view operator""_cp437() {
  return {detail::kCp437Literal<S>.bytes, detail::kCp437Literal<S>.size};
}
}  // namespace literals

}  // namespace kivot
