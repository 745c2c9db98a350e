#pragma once
// The local screen's terminal emulator: interprets what is sent to the caller (plain text, ANSI
// colour and cursor sequences, ANSI music, AVATAR codes) and writes it straight into the text
// screen, inside the window of rows 1 to 23; rows 24 and 25 belong to the status bar. All parser
// state lives in the object, so a sequence split across two texts acts as if sent in one.
//
// The parser is in one state at a time (Parse below), each saying what the next byte means. The
// text, ANSI and AVATAR states dispatch through tables (local_screen.cpp); runs of ordinary
// characters, of ANSI parameters and of AVATAR parameter bytes take short paths of their own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/text_lines.h"
#include "platform/screen/text_screen.h"

namespace kivot {

class LocalScreen {
 public:
  // The window the emulator writes in, fixed: rows 1 to 23, columns 1 to 80.
  static constexpr int kTop = 1, kLeft = 1, kBottom = 23, kRight = 80;
  // How many bytes the nested repeats inside one AVATAR repeat pattern may produce in all;
  // beyond that they produce nothing, so a pattern can never grow without bound.
  static constexpr std::size_t kMaxPatternGrowth = 8192;
  // How many bytes one pattern repeat sends in all. 255 repetitions of a pattern of 255 bytes
  // stay below it, so only repeats of nested patterns are ever cut short.
  static constexpr std::size_t kMaxRepeatOutput = 65536;

  // Starts with the initial values of initialise(true, false, 23).
  explicit LocalScreen(TextScreen& screen);
  LocalScreen(const LocalScreen&) = delete;
  LocalScreen& operator=(const LocalScreen&) = delete;

  // Initial values: attribute 7, cursor and saved cursor at 1,1, parser idle, insert mode off.
  // avatar: characters 22 and 25 are interpreted; monochrome: ANSI colour numbers are ignored;
  // defaultScrollCount: the lines of an AVATAR area scroll that names 0.
  void initialise(bool avatar, bool monochrome, int defaultScrollCount);
  // Switches AVATAR alone, keeping the rest of the state (the tests and the screen-dump tool feed
  // one stream under both settings).
  void setAvatar(bool on) { avatar_ = on; }

  // Interprets the bytes, then moves the hardware cursor to the emulator's cursor.
  void showText(std::string_view text);
  // The same for text known to hold no control character but the CR LF of its lines, which
  // spares looking for one before passing over the lines that scroll out of sight.
  void showTextLines(TextLines lines);

  std::uint8_t attribute() const { return attr_; }
  void setAttribute(std::uint8_t attr) { attr_ = attr; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool insertMode() const { return insert_; }  // ANSI's insert mode, looked at by the tests
  // Moves the emulator's cursor (and the hardware cursor), clamped to the window.
  void setCursor(int row, int col);
  // Blanks the window in the current attribute and homes the cursor.
  void clearWindow();

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

 private:
  enum class Parse : std::uint8_t {
    Text,           // ordinary characters and control characters
    AfterEsc,       // ESC: "[" starts a control sequence; any other byte is text, the ESC dropped
    Ansi,           // ESC [ and the parameters so far, until the final byte
    MusicStart,     // ESC [ ... M: "F" starts ANSI music; any other byte is text
    Music,          // ANSI music, swallowed up to ^N or ESC
    AvatarCommand,  // ^V: the command byte is next
    AvatarParams,   // a command's parameter bytes: avatarHave_ of avatarNeed_ are in
  };
  using ByteAction = void (LocalScreen::*)(std::uint8_t);
  using Action = void (LocalScreen::*)();
  struct Tables;  // the dispatch tables, in local_screen.cpp

  static constexpr int kMaxAnsiParams = 10;
  static constexpr int kMaxAnsiNumber = 199;  // a digit arriving on a number this big abandons
  static constexpr int kMaxAvatarBytes = 255;

  // plainEnd: up to there the text is known to hold no control character but CR and LF.
  void interpret(std::string_view text, const char* plainEnd = nullptr);
  // Returns where to go on; stretchEnd: the end of the stretch of plain text it looked through.
  const char* passScrolledOutLines(const char* p, const char* end, const char* plainEnd, const char*& stretchEnd);
  const char* writePlainRun(const char* p, const char* end);
  const char* readAnsiParams(const char* p, const char* end);
  void feed(std::uint8_t c);
  void ordinary(std::uint8_t c);

  // Cursor and window.
  void place(int row, int col);                                                   // clamped to the window
  std::uint8_t* cursorCell() { return screen_.rowCells(row_) + (col_ - 1) * 2; }  // the cursor's cell
  void syncHardwareCursor();
  void writeChar(std::uint8_t c);  // store at the cursor, then advance
  void advance();
  void nextLine();
  void lineFeed();
  void blankToEndOfLine();

  // Ordinary control characters.
  void backspace(std::uint8_t);
  void tab(std::uint8_t);
  void lineFeedChar(std::uint8_t);
  void formFeed(std::uint8_t);
  void carriageReturn(std::uint8_t);
  void escapeChar(std::uint8_t);
  void avatarCommandStart(std::uint8_t);
  void avatarRepeatStart(std::uint8_t);

  // After ESC, and inside an ANSI control sequence.
  void afterEscape(std::uint8_t c);
  void startAnsiSequence();
  void ansiByte(std::uint8_t c);
  void storeParam();
  int param(int index) const;  // a stored number, 0 and absent counting as 1
  void ansiDigit(std::uint8_t c);
  void ansiSeparator(std::uint8_t);
  void ansiMusic(std::uint8_t);
  void ansiCursorPosition(std::uint8_t);
  void ansiCursorUp(std::uint8_t);
  void ansiCursorDown(std::uint8_t);
  void ansiCursorForward(std::uint8_t);
  void ansiCursorBack(std::uint8_t);
  void ansiSaveCursor(std::uint8_t);
  void ansiRestoreCursor(std::uint8_t);
  void ansiClear(std::uint8_t);
  void ansiEraseLine(std::uint8_t);
  void ansiAttributes(std::uint8_t);
  void ansiIgnore(std::uint8_t);
  void applyAttributeNumber(int number);
  void musicByte(std::uint8_t c);

  // AVATAR commands: the command byte, then the parameter bytes of those that take some.
  const char* collectAvatarBytes(const char* p, const char* end);
  void avatarCommand(std::uint8_t c);
  void collect(int count, Action complete);
  void avtBlink();
  void avtUp();
  void avtDown();
  void avtLeft();
  void avtRight();
  void avtClearToEndOfLine();
  void avtInsertOn();
  void avtDeleteChar();
  void avtSetAttribute();
  void avtMoveCursor();
  void avtScrollUp();
  void avtScrollDown();
  void avtClearArea();
  void avtFillArea();
  void avtRepeatChar();
  void avtPatternLength();
  void avtPatternStored();
  void avtPatternCount();
  void scrollArea(bool up);
  void fillArea(int rows, int cols, std::uint8_t ch, std::uint8_t attr);

  TextScreen& screen_;

  // Cursor and colour.
  int row_ = kTop, col_ = kLeft;
  int savedRow_ = kTop, savedCol_ = kLeft;
  std::uint8_t attr_ = 7;
  bool insert_ = false;
  bool monochrome_ = false;
  bool avatar_ = true;
  int defaultScrollCount_ = kBottom;

  // Parser.
  Parse parse_ = Parse::Text;
  std::array<int, kMaxAnsiParams> params_{};
  int paramCount_ = 0;
  int pending_ = 0;
  bool pendingHasDigit_ = false;
  int avatarNeed_ = 0;
  int avatarHave_ = 0;
  Action avatarComplete_ = nullptr;
  std::array<std::uint8_t, kMaxAvatarBytes> avatarBytes_{};
  std::string repeatPattern_;
  bool replaying_ = false;
};

}  // namespace kivot
