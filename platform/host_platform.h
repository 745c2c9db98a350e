#pragma once
// The Linux machine as a Platform: the system clock, the console terminal (or headless), the
// serial-port kit, a Waiter that polls the console and the caller's line, and an inotify file watch.

#include <memory>

#include "platform/comm/line_address.h"
#include "platform/comm/line_charset.h"
#include "platform/platform.h"

namespace kivot {
struct SpyInfo;
struct SpyListenSettings;
}  // namespace kivot

namespace kivot {

class HostPlatform {
 public:
  // callerLine: the line the caller is on, as the program's start-up chose it (none: a local
  // session); a console terminal that carries the caller (stdio, or the same device) is not taken
  // for the SysOp's screen. wantConsole false: always headless (programs without a local screen).
  // lineText: the caller's charset and as much of the emulation as the line needs.
  explicit HostPlatform(LineAddress callerLine = {}, bool wantConsole = true, const LineTextSettings& lineText = {});
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Platform& platform();
  // Whether the caller's line converts for a UTF-8 terminal (set, or found by the charset probe).
  bool callInUtf8() const;

  // Makes the call watchable with kivotspy: listens on the node's socket in the run directory.
  // When it cannot, the SysOp is told why and the call runs on, unwatchable.
  void listenForSpy(const SpyListenSettings& settings, const SpyInfo& info);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kivot
