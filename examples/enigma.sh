#!/bin/sh
# kivot as an ENiGMA½ door. In the doors menu file (config/menus/<board>-doors.hjson), an entry of
# a door menu, run by the door module of enigma-kivot-nodes.js (copied into ENiGMA½'s mods/
# directory: it is abracadabra with the hang-up the door asks for) or by abracadabra itself:
#
#   doorKivot: {
#     desc: Who's Online
#     module: @userModule:enigma-kivot-nodes     (or abracadabra: no hang-up, below)
#     config: {
#       name: Kivot
#       cmd: /srv/bbs/doors/enigma.sh       (where you copied this script)
#       io: stdio
#       dropFileType: DOOR32
#       args: [ "{dropFilePath}", "{node}" ]
#       env: {
#         PATH: "/usr/local/bin:/usr/bin:/bin"
#         RA: "/srv/enigma-bbs/doors/kivot", FLAXU: "/srv/enigma-bbs/doors/kivot", KIVOT: "/srv/enigma-bbs/doors/kivot"
#       }
#     }
#   }
#
# io: stdio (the default) runs the door on a terminal of its own that carries the caller: use it.
# DOOR32.SYS carries the caller's user name, which the logon hook lists ({userName}); DOOR.SYS
# would carry the real name. ENiGMA½ converts the door's CP437 for its UTF-8 callers and passes
# what they type through as it comes: the door reads typed UTF-8 as UTF-8 on every call, so
# KIVOT_CHARSET stays cp437 (the default).
#
# A hang-up of the door's (Alt-H, the time limit, inactivity) ends it with exit status 2; the door
# module of enigma-kivot-nodes.js then hangs the caller up as ENiGMA½'s own kick does, and under
# plain abracadabra he is back at the menu. While the door runs, the node's record in the listing
# says "External Door" (status 4), owned by ENiGMA½'s process ($PPID here), as the module's logon
# record is.
#
# io: socket (args [ "{dropFilePath}", "{node}", "{srvPort}" ]) is possible, but ENiGMA½ then
# listens on EVERY interface, not only the loopback, and whoever connects to {srvPort} first gets
# the caller's session: prefer stdio.
#
# An abracadabra env: replaces the whole environment of the door, PATH included: list PATH there
# and the three directories (RA, FLAXU and KIVOT, when they differ), or keep the full paths below.
# ENiGMA½ reads a changed menu file when it restarts, or at once where it watches its menus (in
# the stock set-up it does). Set node_count in KIVOT.CFG to cover the node numbers ENiGMA½ hands
# out (one per connection, telnet and SSH alike, the lowest free number first).
set -eu
: "${2:?usage: enigma.sh DROP-FILE NODE [SERVER-PORT]}"
drop=$1

# One default for the three directories: whichever is set stands in for the others.
dir=${KIVOT:-${FLAXU:-${RA:-/srv/enigma-bbs/doors/kivot}}}
RA=${RA:-$dir}
FLAXU=${FLAXU:-$dir}
KIVOT=${KIVOT:-$dir}
KIVOT_NODE=$2
KIVOT_CHARSET=${KIVOT_CHARSET:-cp437}
# The door's log: a file every node appends to (the directory must exist), "syslog", or empty.
KIVOT_LOG=${KIVOT_LOG:-}
# Where kivotspy finds the doors; empty, the door's own default.
KIVOT_RUN=${KIVOT_RUN:-}
export RA FLAXU KIVOT KIVOT_NODE KIVOT_CHARSET KIVOT_LOG KIVOT_RUN
kivot=${KIVOT_BIN:-/usr/local/bin/kivot}
kivotnode=${KIVOTNODE_BIN:-/usr/local/bin/kivotnode}

name=$(sed -n '7{s/\r$//;p;q;}' "$drop")
speed=$(sed -n '3{s/[^0-9]//g;p;q;}' "$drop")
# ENiGMA½'s process, which started this script: the record's owner, so that the node is free the
# moment ENiGMA½ ends, however it ends.
bbs=$PPID
record() {
  [ -n "$name" ] || return 0
  "$kivotnode" set "$KIVOT_NODE" --name "$name" --speed "${speed:-0}" --status "$1" --pid "$bbs" >/dev/null 2>&1 || true
}

record 4
status=0
if [ -n "${3:-}" ]; then
  KIVOT_LINE=tcp:127.0.0.1:$3 "$kivot" "$drop" </dev/null >/dev/null || status=$?
else
  KIVOT_LINE=stdio "$kivot" "$drop" || status=$?
fi
record 1
exit "$status"
