#include "spy/owner_watch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kivot::spy {

namespace {

// A descriptor of the process, readable once it has ended; -1 with errno when none can be had.
int processDescriptor(long pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

bool OwnerWatch::watch(const std::vector<online::NodeLine>& table) {
  std::map<Process, std::unique_ptr<OwnedFd>> processes;
  firstExpiry_ = 0;
  complete_ = true;
  bool ended = false;
  std::set<Process> named;
  for (const online::NodeLine& line : table) {
    if (!line.owner) continue;
    const online::NodeOwner& owner = *line.owner;
    if (owner.until != 0 && (firstExpiry_ == 0 || owner.until < firstExpiry_)) firstExpiry_ = owner.until;
    if (owner.pid == 0) continue;
    const Process process{owner.pid, owner.startTicks};
    named.insert(process);
    if (processes.count(process) || ended_.count(process)) continue;
    if (auto kept = processes_.find(process); kept != processes_.end()) {
      processes[process] = std::move(kept->second);
      continue;
    }
    int fd = processDescriptor(owner.pid);
    if (fd >= 0) {
      processes[process] = std::make_unique<OwnedFd>(fd);
    } else if (errno == ESRCH) {
      ended = true;  // gone since the table was read
    } else {
      complete_ = false;
    }
  }
  processes_ = std::move(processes);
  // An ended process no record names any more need not be remembered.
  std::erase_if(ended_, [&](const Process& p) { return !named.count(p); });
  return ended;
}

void OwnerWatch::addPollFds(std::vector<pollfd>& fds) const {
  for (const auto& [process, fd] : processes_) fds.push_back({fd->get(), POLLIN, 0});
}

bool OwnerWatch::serve(const pollfd* fds, std::size_t count) {
  bool ended = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    ended = true;
    std::erase_if(processes_, [&](const auto& entry) {
      if (entry.second->get() != fds[i].fd) return false;
      ended_.insert(entry.first);
      return true;
    });
  }
  return ended;
}

}  // namespace kivot::spy
