// What a stranger sends kivotweb, on any bytes: the HTTP library reads the request's header with
// kivotweb's limits, and the rules answer it. Whatever comes, the verdict is one of the answers
// there are: a resource with 200, or a refusal; and no path but the three is served.
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "web/http_server.h"
#include "web/request_rules.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace http = boost::beast::http;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(kivot::web::kMaxRequestBytes));
  boost::beast::error_code error;
  parser.put(boost::asio::buffer(data, size), error);
  if (error || !parser.is_header_done()) return 0;
  const auto& request = parser.get();
  kivot::web::RequestFacts facts;
  facts.method = view(request.method_string());
  facts.target = view(request.target());
  facts.version = request.version();
  facts.hasHost = request.find(http::field::host) != request.end();
  const auto length = parser.content_length();
  facts.hasBody = (length && *length > 0) || parser.chunked();
  const kivot::web::Verdict verdict = kivot::web::judgeRequest(facts);
  if (verdict.resource) {
    check(verdict.status == 200);
    const std::string_view path = kivot::web::targetPath(facts.target);
    check(path == "/" || path == "/nodes.json" || path == "/events");
  } else {
    check(verdict.status == 400 || verdict.status == 404 || verdict.status == 405 || verdict.status == 413);
  }
  return 0;
}
