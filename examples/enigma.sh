#!/bin/sh
# kivot as an ENiGMA½ door, through the abracadabra module, in either of its I/O modes. In the
# menu file (a door menu's entry):
#
#   doorKivot: {
#     desc: Who's On Line
#     module: abracadabra
#     config: {
#       name: kivot
#       dropFileType: DOOR32
#       cmd: /srv/bbs/doors/enigma.sh       (where you copied this script)
#       args: [ "{dropFilePath}", "{node}" ]            // io: stdio (the default)
#       // io: socket
#       // args: [ "{dropFilePath}", "{node}", "{srvPort}" ]
#       nodeMax: 0
#     }
#   }
#
# With io: stdio ENiGMA½ carries the caller on the door's standard input and output; with io:
# socket it listens on {srvPort} on localhost for the door to connect back. KIVOT_LINE says which,
# whatever handle DOOR32.SYS names, and KIVOT_NODE gives the node from {node}. The door talks CP437,
# abracadabra's default encoding. ({dropFilePath} is the full path of the drop file; older versions
# call it {dropFile}.) ENiGMA½ keeps no USERON.BBS: feed the listing with kivotnode
# from its events (see the README).
set -eu
: "${2:?usage: enigma.sh DROP-FILE NODE [SERVER-PORT]}"

RA=${RA:-/srv/enigma-bbs/doors/kivot}
FLAXU=${FLAXU:-/srv/enigma-bbs/doors/kivot}
KIVOT=${KIVOT:-/srv/enigma-bbs/doors/kivot}
export RA FLAXU KIVOT

KIVOT_NODE=$2
if [ -n "${3:-}" ]; then
  KIVOT_LINE=tcp:127.0.0.1:$3
else
  KIVOT_LINE=stdio
fi
export KIVOT_NODE KIVOT_LINE

exec kivot "$1"
