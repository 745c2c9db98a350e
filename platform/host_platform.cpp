#include "platform/host_platform.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/comm/charset_comm.h"
#include "platform/comm/host_comm.h"
#include "platform/console/host_console.h"
#include "platform/host_waiter.h"
#include "platform/spy_listener.h"
#include "platform/watch/inotify_watch.h"

namespace kivot {

namespace {

// Notes for the SysOp that arrive while the console draws on the terminal would be overwritten
// by the next frame and lost when the terminal is put back; they are kept and written to
// standard error once the console has given the terminal back.
class LateNotes {
 public:
  ~LateNotes() {
    for (const std::string& text : notes_) {
      std::string line = "kivot: " + text + "\n";
      auto n = ::write(STDERR_FILENO, line.data(), line.size());
      (void)n;
    }
  }
  void add(const std::string& text) { notes_.push_back(text); }

 private:
  std::vector<std::string> notes_;
};

HostConsoleOptions consoleOptions(const LineAddress& callerLine, bool wantConsole) {
  HostConsoleOptions options;
  options.headless = !wantConsole;
  options.terminalCarriesCaller = HostComm::lineUsesConsole(callerLine);
  return options;
}

}  // namespace

// Declared in the order of construction; destroyed the other way round, so the console puts the
// terminal back before the late notes are written.
struct HostPlatform::Parts {
  Parts(const HostConsoleOptions& options, const LineTextSettings& lineText)
      : line(comm, lineText, clock, waiter), console(options, &signals) {
    comm.setNoteSink([this](const std::string& text) {
      if (console.headless() || console.attached())
        console.sysopNote(text);
      else
        lateNotes.add(text);
    });
    // While output waits for a slow or stalled line, the SysOp sees what went out before it.
    comm.setOutputWaitHook([this] { console.present(); });
    comm.setEndRequestCheck([this] { return waiter.endRequested() != 0; });
  }
  // The line's last output goes while the console and the waiter its hooks reach still stand.
  ~Parts() { comm.closePort(); }
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  LateNotes lateNotes;
  // First in, last out: the line and the console register with it and are put back before it goes.
  SignalHub signals;
  SystemClock clock;
  HostComm comm{HostComm::kStallLimit, &signals};
  // The caller's line in the call's charset: what the driver and the waiter use.
  CharsetComm line;
  HostConsole console;
  InotifyWatch watch;
  // Goes before the console: an attached terminal is put back first.
  SpyListener spyListener{console, &signals};
  HostWaiter waiter{console, line, &signals, &watch, &spyListener};
  Platform platform{clock, waiter, console, line, &watch};
};

HostPlatform::HostPlatform(LineAddress callerLine, bool wantConsole, const LineTextSettings& lineText)
    : parts_(std::make_unique<Parts>(consoleOptions(callerLine, wantConsole), lineText)) {
  parts_->comm.useLine(std::move(callerLine));
}

HostPlatform::~HostPlatform() = default;

Platform& HostPlatform::platform() { return parts_->platform; }

void HostPlatform::listenForSpy(const SpyListenSettings& settings, const SpyInfo& info) {
  if (auto problem = parts_->spyListener.listen(settings, info))
    parts_->console.sysopNote("node " + std::to_string(info.node) + " cannot be watched: " + *problem);
}

bool HostPlatform::callInUtf8() const { return parts_->line.utf8(); }

}  // namespace kivot
