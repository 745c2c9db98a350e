// kivot's logout module for Synchronet: frees the node's record in kivot's listing whenever a
// caller logs out, a hang-up included (Synchronet's Logout events run only after a goodbye). In
// SCFG, System > Loadable Modules > Logout: synchronet-kivot-logout, with this file copied into
// Synchronet's mods/ (or exec/) directory. kivotnode runs with the RA that sbbs has in its
// environment (set where sbbs is started).
"use strict";

var kivotnode = "/usr/local/bin/kivotnode";
if (bbs.node_num >= 1 && bbs.node_num <= 255) system.exec(kivotnode + " free " + bbs.node_num + " >/dev/null 2>&1");
