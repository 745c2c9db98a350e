#!/bin/sh
# kivot as an Envy door. Envy runs a door on a terminal of its own that carries the caller, as
# the door's standard input and output, with the node as its only argument and Envy's run
# directory as its working directory; it writes door32.sys into <temp path>/<node>/ (envy.ini's
# [paths] temp path, "tmp" unless set). In Envy's data/doors.toml:
#
#   [[door]]
#   key = "KIVOT"
#   name = "Who's Online"
#   script = "/srv/bbs/doors/envy.sh"          (where you copied this script)
#   category = "Utilities"
#
#   [[door]]                                   (a hidden entry for the logon hook below)
#   key = "KIVOTON"
#   name = "kivot logon"
#   script = "/srv/bbs/doors/envy-logon.sh"
#   category = "Hidden"
#
# Envy has no logon or logoff events: put rundoor("KIVOTON") into scripts/menu.js before its
# first exec(), where every caller passes once logged on. The record is owned by Envy's process
# for the call, so the node is free again the moment it ends (a goodbye, a hang-up, Envy killed);
# run `kivotnode sweep` from Envy's data/events.toml to clear such records:
#
#   [[event]]
#   name = "kivot sweep"
#   interval = 5
#   exec = "RA=/srv/envy/kivot /usr/local/bin/kivotnode sweep"
#
# Envy writes door32.sys as a local session (comm type 0) naming its own socket on line 2, though
# the caller is on the terminal: the door takes that terminal as the caller's line, never as the
# SysOp's console, and this script says so too (KIVOT_LINE=stdio). Envy offers a door no way to
# hang its caller up: Alt-H, the time limit and inactivity end the door, and the caller is back
# at Envy's menu. While the door runs, the node's record says "External Door" (status 4).
set -eu
: "${1:?usage: envy.sh NODE}"
node=$1
drop=${KIVOT_ENVY_TEMP:-tmp}/$node/door32.sys

# One default for the three directories; whichever is set stands in for the others.
dir=${KIVOT:-${FLAXU:-${RA:-/srv/envy/kivot}}}
RA=${RA:-$dir}
FLAXU=${FLAXU:-$dir}
KIVOT=${KIVOT:-$dir}
KIVOT_LINE=stdio
# Envy relays the terminal's bytes as they are: ask each caller's terminal.
KIVOT_CHARSET=${KIVOT_CHARSET:-auto}
# The door's log: a file every node appends to, "syslog", or empty for none.
KIVOT_LOG=${KIVOT_LOG:-}
# Where kivotspy finds the doors; empty, the door's own default.
KIVOT_RUN=${KIVOT_RUN:-}
export RA FLAXU KIVOT KIVOT_LINE KIVOT_CHARSET KIVOT_LOG KIVOT_RUN
kivot=${KIVOT_BIN:-/usr/local/bin/kivot}
kivotnode=${KIVOTNODE_BIN:-/usr/local/bin/kivotnode}

name=$(sed -n '7{s/\r$//;p;q;}' "$drop")
speed=$(sed -n '3{s/[^0-9]//g;p;q;}' "$drop")
# Envy's process for this call, which started this script.
call=$PPID
record() {
  [ -n "$name" ] || return 0
  "$kivotnode" set "$node" --name "$name" --speed "${speed:-0}" --status "$1" --pid "$call" >/dev/null 2>&1 || true
}

record 4
status=0
"$kivot" "$drop" || status=$?
record 1
exit "$status"
