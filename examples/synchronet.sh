#!/bin/sh
# kivot as a Synchronet native socket door (Synchronet for Linux or BSD). In SCFG, External
# Programs > Online Programs (Doors) > your section > add "Who's On Line", then:
#
#   Command Line                  /srv/bbs/doors/synchronet.sh %f   (where you copied this script)
#   Multiple Concurrent Users     Yes
#   Native Executable             Yes       (this sets the I/O Method to Socket)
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
# telnet line of its own, and never shuts it down. Line 11 is the node, for online messages.
#
# A hang-up of the door's (Alt-H, the time limit, inactivity) ends the door with exit status 2:
# this script then interrupts the node with Synchronet's node utility (exec/node intr on N), and
# Synchronet hangs the caller up. While the door runs, the node's record in the listing says
# "External Door" (status 4), with the owner the Logon event gives it (--ttl KIVOT_TTL minutes).
# A message sent to a caller at Synchronet's menus goes to Synchronet's own node messages: he sees
# it at his next key (the door finds SBBSCTRL and SBBSDATA, which Synchronet sets for its doors).
#
# sbbs may start doors without the PATH of your shell: KIVOT_BIN and KIVOTNODE_BIN name the
# programs. Synchronet keeps no USERON.BBS: feed the listing with kivotnode from its Logon and
# Logout fixed events (see the README). sbbs runs with umask 077: the door's files are 0600, so run
# `kivotnode sweep` as the user sbbs runs as.
set -eu
: "${1:?usage: synchronet.sh DOOR32.SYS}"
drop=$1

# One default for the three directories: USERON.BBS and the activity files, KIVOT.CFG (kivotcfg
# --import) and HEADER.ANS (kivotcfg --header); whichever is set stands in for the others.
dir=${KIVOT:-${FLAXU:-${RA:-/sbbs/xtrn/kivot}}}
RA=${RA:-$dir}
FLAXU=${FLAXU:-$dir}
KIVOT=${KIVOT:-$dir}
# The door's log: a file every node appends to, "syslog", or empty for none. Without it the
# door's messages go to the terminal server's log of sbbs.
KIVOT_LOG=${KIVOT_LOG:-}
# Where kivotspy finds the doors (the README's "Watching a node"): /run/kivot made at boot is the
# one to give; empty, the door's own default for the user sbbs runs as.
KIVOT_RUN=${KIVOT_RUN:-}
export RA FLAXU KIVOT KIVOT_LOG KIVOT_RUN
kivot=${KIVOT_BIN:-/usr/local/bin/kivot}
kivotnode=${KIVOTNODE_BIN:-/usr/local/bin/kivotnode}
# The minutes of the Logon event's --ttl, which the record keeps while the door runs.
ttl=${KIVOT_TTL:-240}
# Synchronet's node utility, in the exec directory Synchronet names for its doors.
sbbs_node=${SBBS_NODE_BIN:-${SBBSEXEC:+${SBBSEXEC%/}/node}}

line() { sed -n "$1{s/\r\$//;p;q;}" "$drop"; }
handle=$(line 2 | tr -cd 0-9)
node=$(line 11 | tr -cd 0-9)
name=$(line 7)
speed=$(line 3 | tr -cd 0-9)
[ -n "$name" ] || name=$(line 6)
if [ -n "$handle" ]; then
  KIVOT_LINE=fd:$handle
  export KIVOT_LINE
fi

# The listing's record of the node; it helps the other callers, and never keeps this one out.
record() {
  [ -n "$node" ] && [ -n "$name" ] || return 0
  "$kivotnode" set "$node" --name "$name" --speed "${speed:-0}" --status "$1" --ttl "$ttl" >/dev/null 2>&1 || true
}

record 4
status=0
"$kivot" "$drop" || status=$?
record 1
if [ "$status" -eq 2 ] && [ -n "$node" ] && [ -n "$sbbs_node" ] && [ -x "$sbbs_node" ]; then
  "$sbbs_node" intr on "$node" >/dev/null 2>&1 || true
fi
exit "$status"
