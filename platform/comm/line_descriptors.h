#pragma once
// The descriptors of an open line and what opening them changed: raw mode on a terminal (with the
// line settings on a device the door opened), non-blocking I/O on anything but a socket (sockets
// take MSG_DONTWAIT per call, which leaves a descriptor shared with the BBS as it is), and the
// modem lines where the line has them. Release puts it all back and closes what the kit opened;
// putBack does the part that is safe in a signal handler, for the signal hub's restore step.

#include <sys/types.h>
#include <termios.h>

#include <cstddef>

#include "platform/comm/line_kinds.h"

namespace kivot {

// What the driver asks of a device the door opens (0: as found).
struct LineSettings {
  int dataBits = 0, parity = 0, flowControl = 0;
  long speed = 0;
};

class LineDescriptors {
 public:
  void take(const LineEnds& ends, const LineSettings& settings);
  void release();

  int in() const { return ends_.inFd; }
  int out() const { return ends_.outFd; }
  bool inSocket() const { return inSocket_; }
  bool outSocket() const { return outSocket_; }
  bool inTerminal() const;

  // One read of what is waiting, without blocking (as read(2) answers).
  ssize_t receive(char* buffer, std::size_t size) const;

  bool modemLines() const { return modemLines_; }
  // The modem lines say the carrier is gone (DCD off); false on a line without modem lines.
  bool carrierOff() const;
  void setDtr(bool on) const;

  // The restore step's data and function (signal handler context: tcsetattr(3), fcntl(2)).
  void* restoreData() { return &saved_; }
  static void putBack(void* data);

 private:
  struct Saved {
    int fd = -1;
    bool haveTermios = false;
    termios settings{};
    int statusFlags = -1;  // -1: not changed
  };
  // Input and output, in storage that stays put while the step is registered.
  struct SavedLines {
    Saved lines[2]{};
    std::size_t count = 0;
  };

  void prepare(int fd, const LineSettings& settings);

  LineEnds ends_;
  SavedLines saved_;
  bool inSocket_ = false, outSocket_ = false;
  bool modemLines_ = false;
  int modemFound_ = 0;
};

}  // namespace kivot
