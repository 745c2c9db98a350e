#include "web/kivotweb.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <memory>
#include <optional>
#include <stdexcept>

#include "edge/program_edge.h"
#include "files/dos_path.h"
#include "platform/watch/inotify_watch.h"
#include "web/command_line.h"
#include "web/http_server.h"
#include "web/site.h"
#include "web/socket_activation.h"

namespace kivot::web {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::string_view kProgram = "kivotweb";
// Descriptors besides the connections: the listeners, the watch, the files being read.
constexpr rlim_t kOtherDescriptors = 64;

// A setting of the environment that cannot be used.
struct SettingRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The ending signals held off from their default action for as long as this lives, and read from
// its descriptor instead; SIGPIPE held off too.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, sig);
    sigset_t blocked = ending;
    sigaddset(&blocked, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before_);
    fd_ = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("no signalfd for the ending signals");
  }
  ~BlockedSignals() {
    if (fd_ >= 0) ::close(fd_);
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  // The descriptor, now the caller's to close.
  int release() { return std::exchange(fd_, -1); }

 private:
  sigset_t before_{};
  int fd_ = -1;
};

// Room for `connections` connections in the limit on open files, raised up to the hard limit; the
// connections that fit.
std::size_t roomForConnections(std::size_t connections, std::ostream& err) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return connections;
  const rlim_t wanted = static_cast<rlim_t>(connections + kTurnAwayRoom) + kOtherDescriptors;
  if (limit.rlim_cur >= wanted) return connections;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return connections;
  const rlim_t spare = kTurnAwayRoom + kOtherDescriptors;
  const std::size_t fit = limit.rlim_cur > spare + 1 ? static_cast<std::size_t>(limit.rlim_cur - spare) : 1;
  err << kProgram << ": at most " << fit << " connections at once: the limit on open files is " << limit.rlim_cur
      << " (LimitNOFILE=, ulimit -n)\n";
  return fit;
}

tcp::acceptor listenOn(asio::io_context& io, const ListenAddress& address) {
  const tcp::endpoint endpoint(asio::ip::make_address(address.address), address.port);
  tcp::acceptor acceptor(io);
  boost::system::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  // [::] is IPv6 alone, so that 0.0.0.0 may be listened on beside it.
  if (!error && address.ipv6) acceptor.set_option(asio::ip::v6_only(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) throw std::runtime_error("cannot listen on " + listenText(address) + ": " + error.message());
  return acceptor;
}

std::string endpointText(const tcp::endpoint& endpoint) {
  ListenAddress shown{endpoint.address().to_string(), endpoint.address().is_v6(), endpoint.port()};
  return listenText(shown);
}

bool watchWanted(const files::EnvironmentLookup& environment) {
  const char* value = environment("KIVOT_WATCH");
  if (value == nullptr || std::string_view(value) == "on") return true;
  if (std::string_view(value) == "off") return false;
  throw SettingRefused("KIVOT_WATCH=\"" + std::string(value) + "\": the watch must be on or off");
}

int serve(const KivotwebRun& run, const WebOptions& options) {
  const SiteDirectories directories{files::directoryFromValue(run.environment("RA")),
                                    files::directoryFromValue(run.environment("FLAXU")),
                                    files::directoryFromValue(run.environment("KIVOT"))};
  const bool watched = watchWanted(run.environment);
  auto handed = handedSockets(run.environment, ::getpid());
  if (const auto* why = std::get_if<std::string>(&handed)) throw SettingRefused(*why);

  BlockedSignals signals;
  ServerLimits limits;
  limits.maxConnections = roomForConnections(options.maxConnections, run.err);

  asio::io_context io(1);
  std::vector<tcp::acceptor> acceptors;
  for (int fd : std::get<std::vector<int>>(handed)) {
    auto listener = checkHandedListener(fd);
    if (const auto* why = std::get_if<std::string>(&listener)) throw SettingRefused(*why);
    tcp::acceptor acceptor(io);
    acceptor.assign(std::get<HandedListener>(listener).ipv6 ? tcp::v6() : tcp::v4(), fd);
    acceptors.push_back(std::move(acceptor));
  }
  std::vector<ListenAddress> addresses = options.listen;
  if (addresses.empty() && acceptors.empty())
    addresses.push_back(std::get<ListenAddress>(parseListenAddress(kDefaultListen)));
  for (const ListenAddress& address : addresses) acceptors.push_back(listenOn(io, address));

  std::optional<InotifyWatch> watch;
  if (watched) watch.emplace();
  Site site(io, directories, watch ? &*watch : nullptr, run.err);
  Server server(site, limits);
  for (tcp::acceptor& acceptor : acceptors) {
    run.err << kProgram << ": listening on " << endpointText(acceptor.local_endpoint()) << "\n";
    server.listen(std::move(acceptor));
  }
  run.err.flush();

  int endedBy = 0;
  asio::posix::stream_descriptor signalFd(io, signals.release());
  signalfd_siginfo info{};
  signalFd.async_read_some(asio::buffer(&info, sizeof info), [&](const boost::system::error_code& error, std::size_t) {
    endedBy = error ? SIGTERM : static_cast<int>(info.ssi_signo);
    server.stop();
    site.stop();
    io.stop();
  });
  site.start();
  io.run();
  return 128 + endedBy;
}

}  // namespace

int runKivotweb(const KivotwebRun& run) {
  const WebCommand command = parseWebCommandLine(run.arguments);
  if (const auto* refused = std::get_if<WebUsageError>(&command)) {
    run.err << kProgram << ": " << refused->reason << "\n" << webUsage();
    run.err.flush();
    return edge::kExitUsage;
  }
  const std::string help = webHelp();
  const edge::Program program{kProgram, help};
  if (std::holds_alternative<ShowWebHelp>(command))
    return edge::answer(program, edge::Information::Help, run.out, run.err);
  if (std::holds_alternative<ShowWebVersion>(command))
    return edge::answer(program, edge::Information::Version, run.out, run.err);
  return edge::guarded(kProgram, run.err, [&] { return serve(run, std::get<WebOptions>(command)); });
}

}  // namespace kivot::web
