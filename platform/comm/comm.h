#pragma once
// The serial-port kit: the operations the driver relies on, whatever carries the caller (no port,
// a serial or pseudo-terminal device, a handle passed in by the BBS, a telnet connection, standard
// input and output, a connection to a BBS that listens). Which line a port n (1 and up) is on,
// the program decides at start-up; port 0 is "no port": writes do nothing, reads find nothing,
// the carrier is present.

#include <cstdint>
#include <string_view>

namespace kivot {

inline constexpr std::uint16_t kFossilSignature = 0x1954;

class Comm {
 public:
  virtual ~Comm() = default;

  // FOSSIL "initialise" probe (int 14h, AH=04h) for the port: AX as it came back; 1954h when a
  // driver that already runs the line answers (a handle passed in by the BBS).
  virtual std::uint16_t fossilProbe(int port) = 0;
  // Opens the port. Data bits, parity and speed 0 leave the line as the BBS set it. portStatus
  // receives the kit's answer. Never fails: a port that cannot be opened reads as carrier lost.
  virtual void openPort(int port, int& portStatus, int dataBits, int parity, long speed, int flowControl,
                        bool fossil) = 0;
  // Puts back the settings and modem lines found at open; the line stays up for the BBS.
  virtual void closePort() = 0;
  virtual void setCarrierWatch(int on) = 0;
  virtual void flushInput() = 0;
  // FOSSIL purge of the input buffer (int 14h, AH=0Ah).
  virtual void fossilPurgeInput(int port) = 0;
  virtual bool dataWaiting() = 0;
  virtual std::uint8_t readChar() = 0;  // 0 when nothing is waiting
  // Sends the bytes in order, waiting while the line is slow; on a lost line they are dropped. A
  // kit may gather them and send them with the next flushOutput.
  virtual void writeText(std::string_view bytes) = 0;
  // Sends whatever writeText gathered (FOSSIL's "flush output buffer", int 14h AH=08h: it waits
  // until all has gone out). Called before every wait for input or time, so the caller sees all
  // the door sent before it waits; a kit that sends at once has nothing to do. A Comm that wraps
  // another must pass it on.
  virtual void flushOutput() = 0;
  // True when the line is lost (carrier off, hung up, closed); false when no port is open.
  virtual bool carrierLost() = 0;
  // Drops (false) or raises (true) DTR. On a line without modem lines (a socket) dropping DTR
  // hangs the connection up, where the door is the line's end (hangsUpCaller).
  virtual void setDtr(bool on) = 0;
  // Whether dropping DTR hangs the caller up: the door is the line's end (a device it opened, a
  // connection it made or of which it is the telnet end). A line the BBS passed and keeps (a
  // handle, standard input and output) is the BBS's to end: the door leaves it up.
  virtual bool hangsUpCaller() const { return true; }

  // For the host's wait: a descriptor to poll for input (-1: none).
  virtual int pollFd() const { return -1; }
  // How often a wait must end to look at the carrier: -1 where losing it wakes a wait on pollFd
  // (a hang-up, an end of file); milliseconds where only asking finds it lost (a modem's DCD).
  virtual int carrierLookMs() const { return -1; }
  // How soon a wait must end for keys the line holds back (the start of a character waiting for
  // the rest of it) to be handed on all the same; -1: none are held.
  virtual int msUntilHeldInput() const { return -1; }
  // The descriptor of the caller's line when it is a terminal (to tell it from the console).
  virtual int lineFd() const { return -1; }
};

}  // namespace kivot
