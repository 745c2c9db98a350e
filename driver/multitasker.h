#pragma once
// Which multitasker the door runs under (for the title tag) and how a time slice is given up.
// On Linux no probe answers (code 0), and giving up a time slice is a blocking wait.

#include <cstdint>

#include "platform/clock/waiter.h"

namespace kivot {

enum class ReleaseMethod { DosIdle, Windows, DesqView, DoubleDos, PcMos };

struct MultitaskerResult {
  int code = 0;  // 0 none, 1 Windows, 2 DESQview, 3 DoubleDOS, 4 PC-MOS, 5 OS/2
  ReleaseMethod release = ReleaseMethod::DosIdle;
};

// What the five probes get back.
struct MultitaskerAnswers {
  std::uint8_t windowsAl = 0;              // int 2Fh AX=1600h
  std::uint16_t desqviewBx = 0;            // int 15h AX=1022h BX=0
  std::uint8_t doubleDosAl = 0;            // int 21h AX=E400h
  std::uint8_t dosMajorVersion = 7;        // int 21h AX=3001h
  std::uint16_t desqviewCheckBx = 0;       // int 21h AX=2B01h CX=4445h DX=5351h (driver start-up)
  std::uint16_t desqviewVideoSegment = 0;  // DX after AX=2B02h
  static MultitaskerAnswers host();
};

MultitaskerResult detectMultitasker(const MultitaskerAnswers& answers);

// Gives up the processor until input may be waiting or timeoutMs passes: a blocking wait.
void releaseTimeSlice(const MultitaskerResult& detected, Waiter& waiter, int timeoutMs);

}  // namespace kivot
