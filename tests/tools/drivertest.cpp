// drivertest: the door driver on this machine with the door's tables, running a script of driver
// operations, so that end-to-end tests can drive the driver before (and besides) the door.
//
//   drivertest [options] [step...]
//
// Options (port and emulation also from DRIVERTEST_PORT and DRIVERTEST_EMULATION):
//   --port N  --emulation E  --minutes M  --name NAME  --connection TEXT
//   --int ENTRY=VALUE  --str ENTRY=TEXT      (entries of the driver's tables)
// Steps, in order (texts take \e \r \n \t \\ and \xHH):
//   send=TEXT  line=TEXT  colour=F,B  move=ROW,COL  clear  beep
//   field=MAX      Read field, then the line "[result]"
//   keys=N         Wait for key N times, each reported as the line "key HH[ HH]"
//   echo           Wait for key and send each key's character back, until Enter
//   listen         the door's listing loop: Get key, else a blocking wait of up to five seconds;
//                  each key reported as in keys=, until Enter
//   flood=N        N numbered lines, each followed by Get key (output while the listing polls)
//   wait           Wait for key for ever (until the driver ends the call)
// After the last step: Driver shutdown. The exit code is the driver's.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/caller_line.h"
#include "door/driver_setup.h"
#include "driver/driver.h"
#include "platform/host_platform.h"

namespace {

using kivot::Driver;
using kivot::DriverTables;

struct Options {
  int port = 0;
  std::string emulation = "1";
  std::string minutes = "60";
  std::string name = "Test Caller";
  std::string connection = "38400";
  std::vector<std::pair<int, int>> ints;
  std::vector<std::pair<int, std::string>> strs;
  std::vector<std::string> steps;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 == in.size()) {
      out += in[i];
      continue;
    }
    const char c = in[++i];
    switch (c) {
      case 'e':
        out += '\x1b';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        if (i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
          out += static_cast<char>(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2]));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::optional<int> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const std::string text(s);
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return static_cast<int>(v);
}

// "A,B" as two numbers.
std::optional<std::pair<int, int>> numberPair(std::string_view s) {
  const auto comma = s.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto a = number(s.substr(0, comma)), b = number(s.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

// "ENTRY=VALUE" with the entry inside 1..last.
std::optional<std::pair<int, std::string>> entryValue(std::string_view s, int last) {
  const auto eq = s.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  auto entry = number(s.substr(0, eq));
  if (!entry || *entry < 1 || *entry > last) return std::nullopt;
  return std::pair{*entry, std::string(s.substr(eq + 1))};
}

bool parse(int argc, char** argv, Options& o) {
  if (const char* p = std::getenv("DRIVERTEST_PORT")) {
    if (auto n = number(p)) o.port = *n;
  }
  if (const char* e = std::getenv("DRIVERTEST_EMULATION")) o.emulation = e;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--port") {
      auto v = value();
      auto n = v ? number(*v) : std::nullopt;
      if (!n) return false;
      o.port = *n;
    } else if (arg == "--emulation" || arg == "--minutes" || arg == "--name" || arg == "--connection") {
      auto v = value();
      if (!v) return false;
      (arg == "--emulation" ? o.emulation
       : arg == "--minutes" ? o.minutes
       : arg == "--name"    ? o.name
                            : o.connection) = unescape(*v);
    } else if (arg == "--int") {
      auto v = value();
      auto ev = v ? entryValue(*v, 20) : std::nullopt;
      auto n = ev ? number(ev->second) : std::nullopt;
      if (!n) return false;
      o.ints.emplace_back(ev->first, *n);
    } else if (arg == "--str") {
      auto v = value();
      auto ev = v ? entryValue(*v, 37) : std::nullopt;
      if (!ev) return false;
      o.strs.emplace_back(ev->first, unescape(ev->second));
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      o.steps.emplace_back(arg);
    }
  }
  if (o.steps.empty()) o.steps = {"line=Driver test", "field=3", "echo"};
  return true;
}

// The door's tables, as the door fills them from a drop file with these values.
DriverTables tablesFor(const Options& o) {
  kivot::door::DropFileValues values;
  values.userName = o.name;
  Driver::capitaliseName(values.userName);
  values.connectionText = o.connection;
  values.emulation = kivot::emulationNamedBy(o.emulation);  // for the title tag
  values.minutesLeftText = o.minutes;
  DriverTables t = kivot::door::doorDriverTables(values, 0);
  for (const auto& [entry, v] : o.ints) t.num(entry) = static_cast<std::int16_t>(v);
  for (const auto& [entry, v] : o.strs) t.str(entry) = v;
  return t;
}

std::string keyReport(const std::string& key) {
  std::string line = "key";
  char hex[4];
  for (char c : key) {
    std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
    line += hex;
  }
  return line;
}

// Runs one step; false when the step is not understood.
bool runStep(Driver& driver, kivot::Platform& platform, const std::string& step) {
  const auto eq = step.find('=');
  const std::string op = step.substr(0, eq);
  const std::string arg = eq == std::string::npos ? std::string() : step.substr(eq + 1);

  if (op == "send") {
    driver.sendText(unescape(arg));
  } else if (op == "line") {
    driver.sendLine(unescape(arg));
  } else if (op == "colour" || op == "move") {
    auto p = numberPair(arg);
    if (!p) return false;
    op == "colour" ? driver.setColour(p->first, p->second) : driver.moveCursor(p->first, p->second);
  } else if (op == "clear") {
    driver.clearScreen();
  } else if (op == "beep") {
    driver.beepCaller();
  } else if (op == "field") {
    auto maximum = number(arg);
    if (!maximum) return false;
    // A negative maximum asks for upper case, as the door's BASIC ancestors wrote it.
    const auto letters = *maximum < 0 ? kivot::FieldLetters::Upper : kivot::FieldLetters::AsTyped;
    std::string result = driver.readField("Field: ", 14, 1, *maximum < 0 ? -*maximum : *maximum, letters);
    driver.sendLine("[" + result + "]");
  } else if (op == "keys") {
    auto n = number(arg);
    if (!n) return false;
    for (int i = 0; i < *n; ++i) driver.sendLine(keyReport(driver.waitForKey()));
  } else if (op == "echo") {
    for (std::string key = driver.waitForKey(); key != "\r"; key = driver.waitForKey())
      if (key.size() == 1) driver.sendText(key);
    driver.sendLine("");
  } else if (op == "listen") {
    for (;;) {
      std::string key = driver.getKey();
      if (key.empty()) {
        platform.waiter.waitForInput(5000);
        continue;
      }
      if (key == "\r") break;
      driver.sendLine(keyReport(key));
    }
  } else if (op == "flood") {
    auto n = number(arg);
    if (!n) return false;
    for (int i = 1; i <= *n; ++i) {
      driver.sendLine("Line " + std::to_string(i) + " of the flood, with some words to fill it up.");
      driver.getKey();
    }
  } else if (op == "wait") {
    for (;;) driver.waitForKey();
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs("usage: drivertest [--port N] [--emulation E] [--minutes M] [--name NAME] [--connection TEXT]\n"
               "                  [--int ENTRY=VALUE] [--str ENTRY=TEXT] [step...]\n",
               stderr);
    return 2;
  }
  kivot::HostPlatform host(kivot::door::lineOfPort(options.port, kivot::door::processEnvironment()));
  Driver driver(host.platform());
  try {
    DriverTables tables = tablesFor(options);
    driver.driverStartup(tables, {options.port, kivot::emulationOf(kivot::emulationNamedBy(options.emulation))});
    for (const std::string& step : options.steps) {
      if (!runStep(driver, host.platform(), step)) {
        driver.sendLine("drivertest: unknown step " + step);
        break;
      }
    }
    driver.driverShutdown();
  } catch (const kivot::ProgramEnd& end) {
    return end.exitCode;
  }
}
