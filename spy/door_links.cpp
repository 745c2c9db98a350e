#include "spy/door_links.h"

#include <algorithm>
#include <cerrno>

#include "platform/clock/monotonic.h"
#include "platform/spy/run_dir.h"
#include "spy/node_socket.h"

namespace kivot::spy {

std::optional<std::string> DoorLinks::look() {
  // The directory is opened afresh at each look: one made (or made again) since is taken up. A run
  // directory not made yet is no door yet; one that is there and not to be trusted is said.
  OpenedRunDirectory opened = openRunDirectory(runDirectory_, runDirectoryOwner_);
  if (!opened.directory) {
    directory_.reset();
    if (opened.missing) return std::nullopt;
    return opened.problem;
  }
  directory_ = std::move(opened.directory);
  for (const std::string& name : directory_->socketNames())
    if (auto node = nodeOfSocketName(name)) link(*node);
  return std::nullopt;
}

void DoorLinks::link(int node) {
  if (links_.count(node) || !directory_) return;
  relinkAtMs_.erase(node);
  int fd = connectTo(directory_->socketPath(node), Connecting::WithoutWaiting);
  // A door too busy to take one more peer this moment is asked again in a while.
  if (fd < 0 && errno == EAGAIN) relinkAtMs_[node] = monotonicMs() + kRelinkMs;
  if (fd < 0) return;
  auto link = std::make_unique<Link>(fd);
  if (peerProblem(fd, *directory_, node)) return;
  if (!sendMessage(fd, {MessageKind::Subscribe, {}})) return;
  links_[node] = std::move(link);
  linkedAtMs_[node] = monotonicMs();
}

int DoorLinks::msUntilRelink(std::int64_t nowMs) const {
  if (relinkAtMs_.empty()) return -1;
  std::int64_t first = relinkAtMs_.begin()->second;
  for (const auto& [node, at] : relinkAtMs_) first = std::min(first, at);
  return static_cast<int>(std::clamp<std::int64_t>(first - nowMs, 0, kRelinkMs));
}

void DoorLinks::relinkDue(std::int64_t nowMs) {
  std::vector<int> due;
  for (const auto& [node, at] : relinkAtMs_)
    if (at <= nowMs) due.push_back(node);
  for (int node : due) link(node);
}

void DoorLinks::addPollFds(std::vector<pollfd>& fds) const {
  for (const auto& [node, link] : links_) fds.push_back({link->fd.get(), POLLIN, 0});
}

std::vector<DoorNews> DoorLinks::serve(const pollfd* fds, std::size_t count) {
  std::vector<DoorNews> news;
  for (std::size_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    auto it = links_.begin();
    while (it != links_.end() && it->second->fd.get() != fds[i].fd) ++it;
    if (it == links_.end()) continue;
    const int node = it->first;
    Link& link = *it->second;
    bool gone = false;
    for (;;) {
      Received got = receiveMessage(link.fd.get());
      if (got.fd >= 0) close(got.fd);
      if (got.status == Received::Status::Nothing) break;
      if (got.status == Received::Status::Message && got.message.kind == MessageKind::Ended) {
        news.push_back({DoorNews::Kind::Ended, node, got.message.fields[0]});
        continue;
      }
      // An Info of another node than the socket's is no news of this one: the door is dropped.
      auto info = got.status == Received::Status::Message ? doorInfoOf(got.message) : std::nullopt;
      if (!info || info->node != node) {
        gone = true;
        break;
      }
      link.info = std::move(info);
      news.push_back({DoorNews::Kind::Changed, node, {}});
    }
    if (gone) {
      links_.erase(it);
      news.push_back({DoorNews::Kind::Gone, node, {}});
      relinkAtMs_[node] = std::max(monotonicMs(), linkedAtMs_[node] + kRelinkMs);
    }
  }
  return news;
}

std::map<int, DoorInfo> DoorLinks::doors() const {
  std::map<int, DoorInfo> doors;
  for (const auto& [node, link] : links_)
    if (link->info) doors[node] = *link->info;
  return doors;
}

bool DoorLinks::ask(int node, std::string_view what) {
  auto it = links_.find(node);
  return it != links_.end() && sendMessage(it->second->fd.get(), {MessageKind::Ask, {std::string(what)}});
}

}  // namespace kivot::spy
