// What kivotweb answers to a request: the three resources, and every refusal in its order.
#include <gtest/gtest.h>

#include "web/request_rules.h"

namespace kivot::web {
namespace {

TEST(RequestRules, ServesThreeResourcesAndRefusesTheRest) {
  struct Case {
    RequestFacts request;
    std::optional<Resource> resource;
    unsigned status;
    bool head;
  };
  const Case cases[] = {
      {{"GET", "/"}, Resource::Page, 200, false},
      {{"GET", "/nodes.json"}, Resource::NodesJson, 200, false},
      {{"GET", "/events"}, Resource::Events, 200, false},
      {{"HEAD", "/"}, Resource::Page, 200, true},
      {{"HEAD", "/events"}, Resource::Events, 200, true},
      // A query is passed over, and so is the scheme and authority of the absolute form.
      {{"GET", "/nodes.json?callback=x"}, Resource::NodesJson, 200, false},
      {{"GET", "/?"}, Resource::Page, 200, false},
      {{"GET", "http://bbs.example/events"}, Resource::Events, 200, false},
      {{"GET", "HTTPS://bbs.example:8443"}, Resource::Page, 200, false},
      {{"GET", "http://bbs.example?x"}, Resource::Page, 200, false},
      // HTTP/1.0 needs no Host field; HTTP/1.1 does, whatever it asks for.
      {{"GET", "/", 10, false}, Resource::Page, 200, false},
      {{"GET", "/", 11, false}, std::nullopt, 400, false},
      {{"POST", "/x", 11, false}, std::nullopt, 400, false},
      // Methods are case-sensitive; every one but GET and HEAD is 405, before the path counts.
      {{"POST", "/"}, std::nullopt, 405, false},
      {{"get", "/"}, std::nullopt, 405, false},
      {{"OPTIONS", "*"}, std::nullopt, 405, false},
      {{"DELETE", "/no/such"}, std::nullopt, 405, false},
      {{"PUT", "/nodes.json", 11, true, true}, std::nullopt, 405, false},
      // These resources take no body.
      {{"GET", "/", 11, true, true}, std::nullopt, 413, false},
      {{"HEAD", "/nowhere", 11, true, true}, std::nullopt, 413, true},
      // No name is ever looked for anywhere: anything but the three paths is 404.
      {{"GET", "/index.html"}, std::nullopt, 404, false},
      {{"GET", "/nodes.json/"}, std::nullopt, 404, false},
      {{"GET", "//nodes.json"}, std::nullopt, 404, false},
      {{"GET", "/../etc/passwd"}, std::nullopt, 404, false},
      {{"GET", "/%6Eodes.json"}, std::nullopt, 404, false},
      {{"GET", "/NODES.JSON"}, std::nullopt, 404, false},
      {{"GET", "/events#x"}, std::nullopt, 404, false},
      {{"GET", "events"}, std::nullopt, 404, false},
      {{"GET", ""}, std::nullopt, 404, false},
      {{"GET", "*"}, std::nullopt, 404, false},
      {{"GET", "ftp://bbs.example/"}, std::nullopt, 404, false},
  };
  for (const Case& c : cases) {
    const Verdict v = judgeRequest(c.request);
    EXPECT_EQ(v.resource, c.resource) << c.request.method << " " << c.request.target;
    EXPECT_EQ(v.status, c.status) << c.request.method << " " << c.request.target;
    EXPECT_EQ(v.head, c.head) << c.request.method << " " << c.request.target;
  }
}

}  // namespace
}  // namespace kivot::web
