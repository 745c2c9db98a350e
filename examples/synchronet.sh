#!/bin/sh
# kivot as a Synchronet native socket door (Synchronet for Linux or BSD). In SCFG, External
# Programs > Online Programs (Doors) > your section > add "Who's On Line", then:
#
#   Command Line                  /srv/bbs/doors/synchronet.sh %f   (where you copied this script)
#   Multiple Concurrent Users     Yes
#   Native Executable/Script      Yes       (this sets the I/O Method to Socket)
#   I/O Method                    Socket; Translate Character Set: Yes (Synchronet converts the
#                                 door's CP437 for its UTF-8 callers; keep it Yes)
#   BBS Drop File Type            Mystic DOOR32.SYS   (the label the newest SCFG still shows)
#   Use Real Names                No (the drop file then names the alias, as the logon event does)
#   Lowercase Filename            Yes or No: the door finds the file either way
#   Place Drop File In            Node Directory
#
# %f is the path of the drop file Synchronet wrote for the call. DOOR32.SYS line 2 is a handle on
# Synchronet's own loopback relay socket: Synchronet keeps the caller's telnet connection and
# negotiates it, so the door takes the handle as a plain line (KIVOT_LINE=fd:<handle>), never as a
# telnet line of its own. Line 11 is the node, for online messages. sbbs may start doors without
# the PATH of your shell: KIVOT_BIN names the door. Synchronet keeps no USERON.BBS: feed the
# listing with kivotnode from its Logon and Logout events (see the README).
set -eu
: "${1:?usage: synchronet.sh DOOR32.SYS}"

# One default for the three directories: USERON.BBS and the activity files, KIVOT.CFG (kivotcfg
# --import) and HEADER.ANS (kivotcfg --header); whichever is set stands in for the others.
dir=${KIVOT:-${FLAXU:-${RA:-/sbbs/xtrn/kivot}}}
RA=${RA:-$dir}
FLAXU=${FLAXU:-$dir}
KIVOT=${KIVOT:-$dir}
# The door's log: a file every node appends to, "syslog", or empty for none. Without it the
# door's messages go to the sbbs log.
KIVOT_LOG=${KIVOT_LOG:-}
export RA FLAXU KIVOT KIVOT_LOG
kivot=${KIVOT_BIN:-/usr/local/bin/kivot}

handle=$(sed -n '2{s/[^0-9]//g;p;q;}' "$1")
if [ -n "$handle" ]; then
  KIVOT_LINE=fd:$handle
  export KIVOT_LINE
fi
exec "$kivot" "$1"
