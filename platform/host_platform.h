#pragma once
// The Linux machine as a Platform: the system clock, the console terminal (or headless), the
// serial-port kit, and a Waiter that polls the console and the caller's line.

#include <memory>

#include "platform/comm/line_charset.h"
#include "platform/platform.h"

namespace kivot {

class HostPlatform {
 public:
  // callerPort: the port the caller will be on (0: none), so that a console terminal that carries
  // the caller (KIVOT_COM<n>=stdio, or the same device) is not taken for the SysOp's screen.
  // wantConsole false: always headless (programs without a local screen). lineText: the caller's
  // charset and as much of the emulation as the line needs.
  explicit HostPlatform(int callerPort, bool wantConsole = true, const LineTextSettings& lineText = {});
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Platform& platform();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kivot
