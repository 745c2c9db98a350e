#pragma once
// A real browser for the end-to-end tests: Debian's Chromium started headless, with an empty
// profile of its own, driven through its DevTools protocol over a WebSocket (Boost.Beast's
// client). Every wait has a deadline: a read of the socket, and the page's own promises, which
// the test hands over as JavaScript and which say when what it waits for has happened.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kivot::e2e {

// The browser's program on PATH (chromium, chromium-browser), or empty.
std::string findChromium();

class Chromium {
 public:
  // Starts the browser and opens one page (a tab) in it; throws when either fails.
  explicit Chromium(const std::string& program);
  ~Chromium();  // closes the browser and waits for its end
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // One DevTools command to the page; its result, or throws with the error the browser gave.
  nlohmann::json command(std::string_view method, const nlohmann::json& params = nlohmann::json::object());
  // Loads the URL and waits for its load event.
  void load(const std::string& url);
  // The value of a JavaScript expression in the page; a promise is waited for (at most as long as
  // it says itself).
  nlohmann::json evaluate(const std::string& expression);

 private:
  struct Connection;
  nlohmann::json send(std::string_view method, const nlohmann::json& params, bool toPage);
  // The next message; an event is kept for waitForEvent.
  nlohmann::json readMessage();
  void waitForEvent(std::string_view method);

  kivot::testing::TempDir profile_;
  pid_t pid_ = -1;
  int pidFd_ = -1;
  std::vector<std::string> events_;  // the methods of the events read and not yet waited for
  std::unique_ptr<Connection> connection_;
  std::string session_;
  int nextId_ = 1;
};

}  // namespace kivot::e2e
