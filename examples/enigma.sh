#!/bin/sh
# kivot as an ENiGMA½ door through the abracadabra module, in either of its I/O modes. In the menu
# file, a door menu's entry:
#
#   doorKivot: {
#     desc: Who's Online
#     module: abracadabra
#     config: {
#       name: Kivot
#       cmd: /srv/bbs/doors/enigma.sh       (where you copied this script)
#       // io: stdio, the default: ENiGMA½ runs the door on a terminal of its own, the caller's line
#       dropFileType: DOOR
#       args: [ "{dropFilePath}", "{node}" ]
#       // io: socket: ENiGMA½ listens on {srvPort} on the loopback for the door to connect back
#       // dropFileType: DOOR32
#       // io: socket
#       // args: [ "{dropFilePath}", "{node}", "{srvPort}" ]
#     }
#   }
#
# KIVOT_LINE says which of the two carries the caller, whatever the drop file names, and
# KIVOT_NODE gives the node. As a socket door nobody watches the terminal ENiGMA½ gives the door,
# so it runs without a local screen. The door talks CP437, abracadabra's default encoding.
# ({dropFilePath} is the drop file's full path; older versions call it {dropFile}.) ENiGMA½ keeps
# no USERON.BBS: feed the listing with kivotnode from its events (see the README).
set -eu
: "${2:?usage: enigma.sh DROP-FILE NODE [SERVER-PORT]}"

RA=${RA:-/srv/enigma-bbs/doors/kivot}
FLAXU=${FLAXU:-/srv/enigma-bbs/doors/kivot}
KIVOT=${KIVOT:-/srv/enigma-bbs/doors/kivot}
KIVOT_NODE=$2
export RA FLAXU KIVOT KIVOT_NODE

if [ -n "${3:-}" ]; then
  KIVOT_LINE=tcp:127.0.0.1:$3 exec kivot "$1" </dev/null >/dev/null
fi
KIVOT_LINE=stdio exec kivot "$1"
