#include "tests/e2e/harness/program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

extern char** environ;

namespace kivot::e2e {

namespace {

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

bool keepFromParent(const std::string& entry) {
  static const char* const kDropped[] = {
      "RA=", "FLAXU=", "KIVOT=", "COMSPEC=", "NO_COLOR=", "TERM=", "LINES=", "COLUMNS="};
  if (entry.rfind("KIVOT_", 0) == 0) return false;
  for (const char* d : kDropped)
    if (entry.rfind(d, 0) == 0) return false;
  return true;
}

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240;

// What one pump takes at most from each side of a running program.
constexpr std::size_t kPumpBudget = 64 * 1024;
constexpr std::size_t kEverything = std::numeric_limits<std::size_t>::max();

}  // namespace

Program::Program(RunOptions options) : opt_(std::move(options)) {
  if (opt_.caller == CallerLine::Stdio) opt_.callerOnStdio = true;
  if (opt_.callerOnStdio) opt_.console = false;
  console_ = std::make_unique<VtScreen>(opt_.rows, opt_.cols);
  caller_ = std::make_unique<VtScreen>(25, 80);
  start();
}

Program::~Program() {
  if (running() && pid_ > 0) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (clientPid_ > 0) {
    kill(clientPid_, SIGKILL);
    waitpid(clientPid_, nullptr, 0);
  }
  for (int fd : {pidFd_, consoleFd_, consoleSlave_, stderrFd_, callerFd_, callerSlave_, listenFd_})
    if (fd >= 0) close(fd);
}

void Program::start() {
  int childIn = -1, childOut = -1;
  if (opt_.console) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(opt_.rows);
    ws.ws_col = static_cast<unsigned short>(opt_.cols);
    if (openpty(&consoleFd_, &consoleSlave_, nullptr, nullptr, &ws) < 0) fail("openpty");
    childIn = childOut = consoleSlave_;
  } else {
    int p[2];
    if (pipe2(p, O_CLOEXEC) < 0) fail("pipe");
    consoleFd_ = p[0];
    childOut = p[1];
    childIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  int e[2];
  if (pipe2(e, O_CLOEXEC) < 0) fail("pipe");
  stderrFd_ = e[0];

  int childLine = -1;
  std::string comValue;
  switch (opt_.caller) {
    case CallerLine::None:
      break;
    case CallerLine::Socket:
    case CallerLine::Telnet:
    case CallerLine::Stdio: {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0) fail("socketpair");
      callerFd_ = sv[0];
      childLine = sv[1];
      comValue = opt_.caller == CallerLine::Socket ? "fd:3" : opt_.caller == CallerLine::Telnet ? "telnet:3" : "stdio";
      if (opt_.callerOnStdio) {
        if (childIn >= 0 && childIn != consoleSlave_) close(childIn);
        childIn = childLine;
        close(childOut);
        childOut = childLine;
      }
      break;
    }
    case CallerLine::TelnetClient:
      childLine = connectTelnetClient();
      comValue = "telnet:3";
      break;
    case CallerLine::Pty: {
      if (openpty(&callerFd_, &callerSlave_, nullptr, nullptr, nullptr) < 0) fail("openpty");
      termios t{};
      tcgetattr(callerSlave_, &t);
      cfmakeraw(&t);
      tcsetattr(callerSlave_, TCSANOW, &t);
      callerPtyPath_ = ttyname(callerSlave_);
      fcntl(callerFd_, F_SETFD, FD_CLOEXEC);
      fcntl(callerSlave_, F_SETFD, FD_CLOEXEC);
      comValue = callerPtyPath_;
      if (opt_.lineNamedBy == LineNamedBy::DropFile) childLine = callerSlave_;
      break;
    }
    case CallerLine::ConnectBack: {
      listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof a;
      if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&a), size) < 0 || listen(listenFd_, 1) < 0 ||
          getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &size) < 0)
        fail("listen");
      comValue = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
      break;
    }
  }

  std::vector<std::string> env;
  for (char** p = environ; *p; ++p)
    if (keepFromParent(*p)) env.emplace_back(*p);
  env.emplace_back("TERM=xterm");
  std::map<std::string, std::string> extra = opt_.env;
  // Each run's own run directory for the nodes' sockets, unless the test shares one between runs.
  if (!extra.contains("KIVOT_RUN")) {
    runDir_ = std::make_unique<kivot::testing::TempDir>();
    extra["KIVOT_RUN"] = runDir_->file("run");
  }
  if (!comValue.empty()) {
    if (opt_.lineNamedBy == LineNamedBy::ComPort)
      extra.try_emplace("KIVOT_COM" + std::to_string(opt_.comPort), comValue);
    if (opt_.lineNamedBy == LineNamedBy::KivotLine) extra.try_emplace("KIVOT_LINE", comValue);
  }
  for (const auto& [k, v] : extra) {
    std::string prefix = k + "=";
    std::erase_if(env, [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    env.push_back(prefix + v);
  }
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& s : opt_.argv) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    setsid();
    if (opt_.console) ioctl(consoleSlave_, TIOCSCTTY, 0);
    dup2(childIn, 0);
    dup2(childOut, 1);
    dup2(e[1], 2);
    if (childLine >= 0 && !opt_.callerOnStdio) dup2(childLine, 3);
    for (int fd = 3 + (childLine >= 0 && !opt_.callerOnStdio ? 1 : 0); fd < 1024; ++fd) close(fd);
    if (!opt_.cwd.empty() && chdir(opt_.cwd.c_str()) < 0) _exit(126);
    // The program starts as a BBS starts it, whatever this test runner inherited: a shell without
    // job control runs a job in the background with SIGINT and SIGQUIT ignored.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    const char msg[] = "exec failed\n";
    (void)!write(2, msg, sizeof msg - 1);
    _exit(127);
  }
  close(e[1]);
  if (!opt_.console) {
    if (childOut >= 0 && childOut != childLine) close(childOut);
    if (childIn >= 0 && childIn != childLine) close(childIn);
  }
  if (childLine >= 0 && childLine != callerSlave_) close(childLine);
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  setNonBlocking(consoleFd_);
  setNonBlocking(stderrFd_);
  if (callerFd_ >= 0) setNonBlocking(callerFd_);
}

int Program::connectTelnetClient() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(listener, 1) < 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) < 0)
    fail("listen");
  const std::string port = std::to_string(ntohs(address.sin_port));

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int slave = -1;
  if (openpty(&callerFd_, &slave, nullptr, nullptr, &ws) < 0) fail("openpty");
  fcntl(callerFd_, F_SETFD, FD_CLOEXEC);
  clientPid_ = fork();
  if (clientPid_ < 0) fail("fork");
  if (clientPid_ == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd : {0, 1, 2}) dup2(slave, fd);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    setenv("TERM", "xterm", 1);
    setenv("HOME", "/nonexistent", 1);  // no .telnetrc of whoever runs the tests
    execlp("telnet", "telnet", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
    const char msg[] = "cannot start telnet\n";
    (void)!write(2, msg, sizeof msg - 1);
    _exit(127);
  }
  close(slave);
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(kWait.count())) <= 0) {
    close(listener);
    errno = ETIMEDOUT;
    fail("the telnet client did not connect");
  }
  int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (connection < 0) fail("accept");
  return connection;
}

void Program::readConsole(std::size_t budget) {
  if (consoleFd_ < 0) return;
  char buf[8192];
  for (std::size_t taken = 0; taken < budget;) {
    ssize_t n = read(consoleFd_, buf, sizeof buf);
    if (n <= 0) {
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) consoleEnded_ = true;
      return;
    }
    taken += static_cast<std::size_t>(n);
    consoleRaw_.append(buf, static_cast<std::size_t>(n));
    console_->feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

void Program::readStderr(std::size_t budget) {
  char buf[4096];
  for (std::size_t taken = 0; taken < budget;) {
    ssize_t n = read(stderrFd_, buf, sizeof buf);
    if (n <= 0) {
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) stderrEnded_ = true;
      return;
    }
    taken += static_cast<std::size_t>(n);
    stderr_.append(buf, static_cast<std::size_t>(n));
  }
}

void Program::decodeTelnet(std::string_view bytes) {
  std::string data;
  telnetPending_.append(bytes);
  std::size_t i = 0;
  const std::string& s = telnetPending_;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b != kIac) {
      data.push_back(s[i++]);
      continue;
    }
    if (i + 1 >= s.size()) break;
    auto cmd = static_cast<unsigned char>(s[i + 1]);
    if (cmd == kIac) {
      data.push_back(static_cast<char>(kIac));
      i += 2;
    } else if (cmd >= 251 && cmd <= 254) {
      if (i + 2 >= s.size()) break;
      telnetCommands_.append(s, i, 3);
      i += 3;
    } else if (cmd == kSb) {
      std::size_t end = s.find(std::string{static_cast<char>(kIac), static_cast<char>(kSe)}, i + 2);
      if (end == std::string::npos) break;
      telnetCommands_.append(s, i, end + 2 - i);
      i = end + 2;
    } else {
      telnetCommands_.append(s, i, 2);
      i += 2;
    }
  }
  telnetPending_.erase(0, i);
  showCaller(data);
}

void Program::showCaller(std::string_view bytes) {
  callerRaw_ += bytes;
  if (opt_.callerCharset == CallerCharset::Utf8)
    caller_->feed(bytes);
  else
    caller_->feedCp437(bytes);
  std::string answers = caller_->takeAnswers();
  if (opt_.callerAnswersCursor && !answers.empty()) sendCaller(answers);
}

void Program::readCaller(std::size_t budget) {
  if (callerFd_ < 0 || callerClosed_ || callerPaused_) return;
  char buf[8192];
  for (std::size_t taken = 0; taken < budget;) {
    ssize_t n = read(callerFd_, buf, sizeof buf);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      std::string_view chunk(buf, static_cast<std::size_t>(n));
      if (opt_.caller == CallerLine::Telnet) {
        decodeTelnet(chunk);
      } else {
        showCaller(chunk);
      }
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      callerEnded_ = true;
      if (opt_.caller != CallerLine::Pty) callerClosed_ = true;
    }
    return;
  }
}

void Program::reap(bool block) {
  if (exitCode_) return;
  int status = 0;
  pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r != pid_) return;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  killedBy_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void Program::acceptCaller() {
  if (listenFd_ < 0) return;
  int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  callerFd_ = fd;
  close(listenFd_);
  listenFd_ = -1;
}

void Program::pump(int ms) {
  pollfd fds[5];
  int n = 0;
  // A side read to its end would wake the poll at once, for ever.
  if (consoleFd_ >= 0 && !consoleEnded_) fds[n++] = {consoleFd_, POLLIN, 0};
  if (!stderrEnded_) fds[n++] = {stderrFd_, POLLIN, 0};
  if (callerFd_ >= 0 && !callerClosed_ && !callerEnded_ && !callerPaused_) fds[n++] = {callerFd_, POLLIN, 0};
  if (listenFd_ >= 0) fds[n++] = {listenFd_, POLLIN, 0};
  if (pidFd_ >= 0 && running()) fds[n++] = {pidFd_, POLLIN, 0};
  poll(fds, static_cast<nfds_t>(n), ms);
  acceptCaller();
  readAll(kPumpBudget);
  if (running()) {
    reap(false);
    if (!running()) programEnded();
  }
  if (!running()) readAll(kEverything);  // what it left behind is all there is
}

// Our own holds on the pseudo-terminals' slaves go, so that each master reads what the program
// wrote to its end and then reports the hang-up: the end of what can come.
void Program::programEnded() {
  consoleRawAtEnd_ = consoleInRawMode();
  for (int* slave : {&consoleSlave_, &callerSlave_}) {
    if (*slave >= 0) close(*slave);
    *slave = -1;
  }
}

void Program::readAll(std::size_t budget) {
  readConsole(budget);
  readStderr(budget);
  readCaller(budget);
}

// Once the program has exited and every side is read to its end, a wait for more ends at once
// instead of at its deadline. A side someone else still holds (a telnet client relaying the last
// bytes, a child left behind) keeps a wait going while it shows something new (Patience).
bool Program::nothingMoreToCome() const {
  bool callerDone = callerFd_ < 0 || callerClosed_ || callerEnded_;
  return !running() && (consoleFd_ < 0 || consoleEnded_) && stderrEnded_ && callerDone;
}

std::string Program::shown() const { return caller_->text() + '\0' + console_->text() + '\0' + stderr_; }

void Program::reportGivingUp(std::string_view why, std::chrono::steady_clock::duration waited) const {
  std::string report = "e2e: a wait gave up after " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()) +
                       " ms: " + std::string(why) + "; the program (" + opt_.argv.at(0) + ") " +
                       (running() ? std::string("still runs") : "ended with " + std::to_string(*exitCode_)) + ".\n";
  if (callerFd_ >= 0 || opt_.caller != CallerLine::None) report += "The caller's screen:\n" + caller_->text() + "\n";
  if (opt_.console) report += "The console:\n" + console_->text() + "\n";
  if (!stderr_.empty())
    report +=
        "Its standard error:\n" + stderr_.substr(stderr_.size() - std::min<std::size_t>(stderr_.size(), 4000)) + "\n";
  std::fputs(report.c_str(), stderr);
}

bool Program::waitUntil(const std::function<bool()>& pred, Patience patience) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = start + patience.limit;
  // How long what the program shows has stood still, looked at a few times a second.
  std::string last = shown();
  auto changed = start, looked = start;
  for (;;) {
    if (pred()) return true;
    if (nothingMoreToCome()) {
      if (patience.untilStill) reportGivingUp("everything the program wrote is read", Clock::now() - start);
      return false;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      if (patience.untilStill) reportGivingUp("its time-out passed", now - start);
      return false;
    }
    if (patience.untilStill && now - looked >= std::chrono::milliseconds(250)) {
      looked = now;
      if (std::string seen = shown(); seen != last) {
        last = std::move(seen);
        changed = now;
      } else if (now - changed >= (running() ? kStill : kStillAfterEnd)) {
        reportGivingUp("nothing it shows changed for " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - changed).count()) +
                           " s",
                       now - start);
        return false;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const long most = patience.untilStill ? 250 : 1000;
    pump(static_cast<int>(std::min<long>(left.count() + 1, pidFd_ >= 0 ? most : 20)));
  }
}

std::optional<int> Program::waitExit(Patience patience) {
  waitUntil([&] { return !running(); }, patience);
  pump(0);
  return exitCode_;
}

bool Program::waitConsole(std::string_view utf8, Patience patience) {
  return waitUntil([&] { return console_->contains(utf8); }, patience);
}

bool Program::waitCaller(std::string_view utf8, Patience patience) {
  return waitUntil([&] { return caller_->contains(utf8); }, patience);
}

bool Program::waitCallerBytes(std::string_view bytes, Patience patience) {
  return waitUntil([&] { return callerRaw_.find(bytes) != std::string::npos; }, patience);
}

bool Program::waitCallerLineClosed(Patience patience) {
  return waitUntil([&] { return callerClosed_; }, patience);
}

namespace {
void writeAll(int fd, std::string_view bytes, Program& self) {
  while (!bytes.empty()) {
    // A socket that the program has closed must fail the write, not end the test with SIGPIPE.
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      self.pump(10);  // let the program drain its side
    } else {
      return;  // the line is gone
    }
  }
}
}  // namespace

void Program::sendConsole(std::string_view bytes) {
  if (!opt_.console || consoleFd_ < 0) return;
  writeAll(consoleFd_, bytes, *this);
}

void Program::sendCallerRaw(std::string_view bytes) {
  if (callerFd_ < 0 || callerClosed_) return;
  writeAll(callerFd_, bytes, *this);
}

void Program::sendCaller(std::string_view bytes) {
  if (opt_.caller != CallerLine::Telnet) return sendCallerRaw(bytes);
  std::string doubled;
  for (char c : bytes) {
    doubled.push_back(c);
    if (static_cast<unsigned char>(c) == kIac) doubled.push_back(c);
  }
  sendCallerRaw(doubled);
}

void Program::hangUpCaller() {
  if (callerFd_ >= 0) close(callerFd_);
  if (callerSlave_ >= 0) close(callerSlave_);
  callerFd_ = callerSlave_ = -1;
  callerClosed_ = true;
}

void Program::hangUpConsole() {
  if (!opt_.console || consoleFd_ < 0) return;
  readConsole(kEverything);
  close(consoleFd_);
  consoleFd_ = -1;
}

void Program::resizeConsole(int rows, int cols) {
  if (!opt_.console || consoleFd_ < 0) return;
  readConsole(kEverything);  // what was drawn at the old size
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(consoleFd_, TIOCSWINSZ, &ws) < 0) fail("TIOCSWINSZ");
  console_->resize(rows, cols);
}

bool Program::consoleInRawMode() const {
  if (!running() && consoleSlave_ < 0) return consoleRawAtEnd_;
  if (consoleSlave_ < 0) return false;
  termios t{};
  if (tcgetattr(consoleSlave_, &t) < 0) return false;
  return (t.c_lflag & (ICANON | ECHO)) == 0;
}

bool waitAll(std::initializer_list<Program*> programs, const std::function<bool()>& pred,
             std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Program* p : programs) p->pump(5);
  }
  return true;
}

int countOf(std::string_view text, std::string_view what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace kivot::e2e
