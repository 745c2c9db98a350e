#pragma once
// The PC service routines the driver and the door are written against: the BIOS keyboard, the
// tick count, direct video writes, the display adapter, File exists. On Linux each sits on the
// platform (keyboard decoder, clock, text screen, files).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "platform/clock/waiter.h"
#include "platform/keyboard/keyboard.h"
#include "platform/screen/text_screen.h"

namespace kivot {

// Alt held: the next key waiting is an Alt chord.
bool altHeld(Keyboard& keyboard);
// 0 when no key is waiting; the character code; or minus the scan code (Alt-X is -45).
int readKeyCode(Keyboard& keyboard);
// The key code of a key: its character code, or minus its scan code when it has no character.
int keyCode(const BiosKey& key);
bool keyWaiting(Keyboard& keyboard);
// Waits for |count| changes of the tick count (a blocking sleep); 0 returns at once.
void waitTicks(Clock& clock, Waiter& waiter, int count);
std::uint32_t readTickCount(Clock& clock);
// Writes the text into the text screen from (row, col) in the attribute; no wrap, no cursor move.
void writeAt(TextScreen& screen, std::string_view text, int row, int col, int attribute);

// Answers the display-adapter probes would get (CRTC base at 0040:0063h, the retrace bit of port
// 3BAh, int 10h functions 1A00h and 12h/10h).
struct DisplayAnswers {
  std::uint16_t crtcBase = 0x3D4;
  bool retraceToggles = false;
  std::uint8_t displayCombinationAl = 0x1A;  // AL after AX=1A00h
  std::uint8_t activeDisplayCode = 8;        // BL after AX=1A00h
  std::uint8_t egaBl = 0x10;                 // BL after AH=12h, BL=10h (10h: no EGA answered)
  std::uint8_t egaBh = 0;
  std::uint8_t egaCl = 0;
  // The Linux host: a VGA colour display, or a monochrome adapter when NO_COLOR is set.
  static DisplayAnswers host();
};

// Classes 1 MDA, 2 Hercules, 3 CGA, 4/5 EGA mono/colour, 6/7 VGA mono/colour, 8/9 MCGA, 10, 11.
int detectDisplayAdapter(const DisplayAnswers& answers);

}  // namespace kivot
