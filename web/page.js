"use strict";
// Keeps the table of the page as the BBS's event stream tells: the whole table at every start,
// then the nodes that change. Without this script the page shows the table as it was served.
(() => {
  const rows = document.getElementById("rows");
  const summary = document.getElementById("summary");
  const state = document.getElementById("state");
  if (!rows || !summary || !state || !window.EventSource) return;
  let nodes = [];

  const cell = (name, text) => {
    const td = document.createElement("td");
    td.setAttribute("role", "cell");
    td.className = name;
    td.textContent = text;
    return td;
  };
  const row = (n) => {
    const tr = document.createElement("tr");
    tr.setAttribute("role", "row");
    tr.className = n.online ? "on" : "free";
    tr.append(cell("node", String(n.online ? n.line : n.node)), cell("name", n.name), cell("speed", n.speed),
              cell("from", n.from), cell("doing", n.doing));
    return tr;
  };
  const summarise = () => {
    const inUse = nodes.filter((n) => n.online).length;
    summary.textContent = nodes.length === 0 ? "No nodes." : `${inUse} of ${nodes.length} nodes in use.`;
  };
  const told = () => {
    state.textContent = `Updated at ${new Date().toLocaleTimeString()}.`;
  };

  const source = new EventSource("events");
  source.addEventListener("nodes", (e) => {
    nodes = JSON.parse(e.data).nodes;
    rows.replaceChildren(...nodes.map(row));
    summarise();
    told();
  });
  source.addEventListener("change", (e) => {
    for (const n of JSON.parse(e.data).nodes) {
      const at = nodes.findIndex((m) => m.node === n.node);
      if (at < 0) continue;
      nodes[at] = n;
      rows.children[at].replaceWith(row(n));
    }
    summarise();
    told();
  });
  source.addEventListener("unreadable", () => {
    state.textContent = "The BBS's node list cannot be read just now; this is the last one read.";
  });
  source.addEventListener("error", () => {
    state.textContent = `Lost touch with the BBS at ${new Date().toLocaleTimeString()}; trying again.`;
  });
})();
