#pragma once
// The page of GET /: who is on line as the door's listing shows it (node, name, speed, place,
// what the caller is doing, and the free nodes), below the BBS's HEADER.ANS drawn as a caller sees
// it. Everything is in the HTML, so the page reads without JavaScript; its script (web/page.js)
// keeps the table as the event stream tells. Style and script are inline, let run by their hashes
// in the Content-Security-Policy, so the page loads nothing else and runs nothing it did not bring.

#include <string>
#include <vector>

#include "online/node_table.h"
#include "web/header_html.h"

namespace kivot::web {

struct PageParts {
  std::string bbsName;                 // CP437, from KIVOT.CFG; empty when there is none
  const HeaderHtml* header = nullptr;  // none: no HEADER.ANS to show
  std::string state;                   // below the table: when it was read, or why it could not be
};

std::string pageHtml(const PageParts& parts, const std::vector<online::NodeLine>& lines);

// The Content-Security-Policy of the page.
std::string pagePolicy();

// "2 of 7 nodes in use.", as the page's script says it too.
std::string nodesInUse(const std::vector<online::NodeLine>& lines);

}  // namespace kivot::web
