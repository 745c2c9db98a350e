#!/bin/sh
# kivot as an ENiGMA½ door through the abracadabra module. In the doors menu file
# (config/menus/<board>-doors.hjson), an entry of a door menu:
#
#   doorKivot: {
#     desc: Who's Online
#     module: abracadabra
#     config: {
#       name: Kivot
#       cmd: /srv/bbs/doors/enigma.sh       (where you copied this script)
#       io: stdio
#       dropFileType: DOOR32
#       args: [ "{dropFilePath}", "{node}" ]
#       env: { PATH: "/usr/local/bin:/usr/bin:/bin", RA: "/srv/enigma-bbs/doors/kivot" }
#     }
#   }
#
# io: stdio (the default) runs the door on a terminal of its own that carries the caller: use it.
# DOOR32.SYS carries the caller's user name, which the logon hook lists ({userName}); DOOR.SYS
# would carry the real name. ENiGMA½ sends CP437 to SSH callers and UTF-8 to telnet callers it
# detects as such, so KIVOT_CHARSET=auto asks each caller's terminal.
#
# io: socket (args [ "{dropFilePath}", "{node}", "{srvPort}" ]) is possible, but ENiGMA½ then
# listens on EVERY interface, not only the loopback, and whoever connects to {srvPort} first gets
# the caller's session: prefer stdio.
#
# An abracadabra env: replaces the whole environment of the door, PATH included: list PATH there or
# keep the full paths below. ENiGMA½ reads a changed menu file only when it restarts. Set
# node_count in KIVOT.CFG to cover the node numbers ENiGMA½ hands out (one per connection, telnet
# and SSH alike, the lowest free number first). ENiGMA½ keeps no USERON.BBS: feed the listing with
# kivotnode from its login and logoff sequences and free the node on a hang-up with
# enigma-kivot-nodes.js (see the README).
set -eu
: "${2:?usage: enigma.sh DROP-FILE NODE [SERVER-PORT]}"

# One default for the three directories: whichever is set stands in for the others.
dir=${KIVOT:-${FLAXU:-${RA:-/srv/enigma-bbs/doors/kivot}}}
RA=${RA:-$dir}
FLAXU=${FLAXU:-$dir}
KIVOT=${KIVOT:-$dir}
KIVOT_NODE=$2
KIVOT_CHARSET=${KIVOT_CHARSET:-auto}
# The door's log: a file every node appends to (the directory must exist), "syslog", or empty.
KIVOT_LOG=${KIVOT_LOG:-}
export RA FLAXU KIVOT KIVOT_NODE KIVOT_CHARSET KIVOT_LOG
kivot=${KIVOT_BIN:-/usr/local/bin/kivot}

if [ -n "${3:-}" ]; then
  KIVOT_LINE=tcp:127.0.0.1:$3 exec "$kivot" "$1" </dev/null >/dev/null
fi
KIVOT_LINE=stdio exec "$kivot" "$1"
