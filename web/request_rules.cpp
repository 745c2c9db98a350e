#include "web/request_rules.h"

#include <array>

#include "files/letter_case.h"

namespace kivot::web {

namespace {

struct Route {
  std::string_view path;
  Resource resource;
};

constexpr std::array<Route, 3> kRoutes = {{
    {"/", Resource::Page},
    {"/nodes.json", Resource::NodesJson},
    {"/events", Resource::Events},
}};

}  // namespace

std::string_view targetPath(std::string_view target) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (!files::startsWithIgnoringCase(target, scheme)) continue;
    target.remove_prefix(scheme.size());
    const auto slash = target.find_first_of("/?");
    if (slash == std::string_view::npos) return "/";
    target.remove_prefix(slash);
    if (target.front() == '?') return "/";
    break;
  }
  if (target.empty() || target.front() != '/') return "";
  return target.substr(0, target.find('?'));
}

Verdict judgeRequest(const RequestFacts& request) {
  Verdict verdict;
  if (request.version >= 11 && !request.hasHost) {
    verdict.status = 400;
    return verdict;
  }
  verdict.head = request.method == "HEAD";
  if (request.method != "GET" && !verdict.head) {
    verdict.status = 405;
    return verdict;
  }
  if (request.hasBody) {
    verdict.status = 413;
    return verdict;
  }
  const std::string_view path = targetPath(request.target);
  for (const Route& route : kRoutes)
    if (route.path == path) {
      verdict.resource = route.resource;
      return verdict;
    }
  verdict.status = 404;
  return verdict;
}

}  // namespace kivot::web
