#!/bin/sh
# kivot as a Mystic BBS (Linux) DOOR32 door. In the menu editor add a command of type D3 (run a
# DOOR32 door) whose data is:
#
#   /srv/bbs/doors/mystic.sh %P     (where you copied this script)
#
# %P is the node's temporary directory (temp1/, temp2/, ... under Mystic's root), where Mystic
# writes door32.sys for the call; if your version lacks %P, give /mystic/temp%N instead. On Linux
# Mystic carries the caller on the door's standard input and output and watches the connection
# itself, so the door takes its line from there; the node comes from door32.sys. Mystic keeps no
# USERON.BBS: feed the listing with kivotnode from its events (see the README).
set -eu
: "${1:?usage: mystic.sh NODE-TEMP-DIRECTORY}"

RA=${RA:-/mystic/doors/kivot}
FLAXU=${FLAXU:-/mystic/doors/kivot}
KIVOT=${KIVOT:-/mystic/doors/kivot}
export RA FLAXU KIVOT

KIVOT_LINE=stdio
export KIVOT_LINE

exec kivot "${1%/}/door32.sys"
