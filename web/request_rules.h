#pragma once
// What kivotweb answers to a request, decided from the request line and what its header says,
// before anything is read or built. It serves three resources and nothing else: no name in a
// request ever reaches the file system.
//
//   GET or HEAD /             the page
//   GET or HEAD /nodes.json   the node table as JSON
//   GET or HEAD /events       the event stream
//
// A query (?...) after the path is ignored; a target in absolute form (http://host/path, as a
// proxy may send it) counts by its path. Anything else is refused:
//   400  a request the HTTP library could not read, or HTTP/1.1 without a Host field
//   405  any method but GET and HEAD (the answer's Allow field names those two)
//   413  a request with a body (these resources take none)
//   404  any other path
// The HTTP library refuses a header too large (431) before this is asked.

#include <optional>
#include <string_view>

namespace kivot::web {

enum class Resource { Page, NodesJson, Events };

struct RequestFacts {
  std::string_view method;  // as sent: methods are case-sensitive
  std::string_view target;  // the request target as sent
  unsigned version = 11;    // 10 for HTTP/1.0, 11 for HTTP/1.1
  bool hasHost = true;      // a Host field is there
  bool hasBody = false;     // a Content-Length above 0, or a Transfer-Encoding
};

struct Verdict {
  std::optional<Resource> resource;  // what to serve; empty: refused with `status`
  unsigned status = 200;
  bool head = false;  // HEAD: the fields of the answer without its body
};

Verdict judgeRequest(const RequestFacts& request);

// The path of a request target: without a query, and for the absolute form without the scheme and
// authority; "" for a target that has none of the forms this server takes.
std::string_view targetPath(std::string_view target);

}  // namespace kivot::web
