#!/bin/sh
# kivot as a Mystic BBS (Linux) door. Mystic runs doors through /bin/sh with the caller on standard
# input and output, and writes the drop files, door32.sys among them, into the node's temporary
# directory (temp1/ below the Mystic directory for node 1). In the menu editor add a command DD
# (execute external program), or D3 (a DOOR32 door), whose data is:
#
#   /srv/bbs/doors/mystic.sh /mystic/temp%N      (where you copied this script)
#
# or, where your version has %P for the node's temporary path, "/srv/bbs/doors/mystic.sh %P".
# The argument may also be door32.sys itself. The node comes from the drop file. Mystic keeps no
# USERON.BBS: feed the listing with kivotnode from its events (see the README); while the door
# runs, the node's record says "External Door" (status 4), with the owner the logon command gives
# it (--ttl KIVOT_TTL minutes). A hang-up of the door's (Alt-H, the limits) ends the door with
# exit status 2 and leaves the caller at Mystic's menu: Mystic keeps his line.
set -eu
: "${1:?usage: mystic.sh NODE-TEMP-DIRECTORY | DOOR32.SYS}"
drop=$1
[ -d "$drop" ] && drop="${drop%/}/door32.sys"

# One default for the three directories; whichever is set stands in for the others.
dir=${KIVOT:-${FLAXU:-${RA:-/mystic/doors/kivot}}}
RA=${RA:-$dir}
FLAXU=${FLAXU:-$dir}
KIVOT=${KIVOT:-$dir}
KIVOT_LINE=stdio
# Mystic's callers come from BBS terminals and desktop ones alike: ask each terminal.
KIVOT_CHARSET=${KIVOT_CHARSET:-auto}
# The door's log: a file every node appends to, "syslog", or empty for none.
KIVOT_LOG=${KIVOT_LOG:-}
export RA FLAXU KIVOT KIVOT_LINE KIVOT_CHARSET KIVOT_LOG

kivot=${KIVOT_BIN:-/usr/local/bin/kivot}
kivotnode=${KIVOTNODE_BIN:-/usr/local/bin/kivotnode}
ttl=${KIVOT_TTL:-240}

line() { sed -n "$1{s/\r\$//;p;q;}" "$drop"; }
node=$(line 11 | tr -cd 0-9)
name=$(line 7)
speed=$(line 3 | tr -cd 0-9)
# The listing's record of the node; it helps the other callers, and never keeps this one out.
record() {
  [ -n "$node" ] && [ -n "$name" ] || return 0
  "$kivotnode" set "$node" --name "$name" --speed "${speed:-0}" --status "$1" --ttl "$ttl" >/dev/null 2>&1 || true
}

record 4
status=0
"$kivot" "$drop" || status=$?
record 1
exit "$status"
