#!/bin/sh
# The logon hook of kivot's Envy recipe (see envy.sh): a hidden door entry that menu.js runs once
# a caller has logged on. It lists him on his node, owned by Envy's process for the call: the node
# is free again the moment that process ends, however the call ends.
set -eu
: "${1:?usage: envy-logon.sh NODE}"
node=$1
drop=${KIVOT_ENVY_TEMP:-tmp}/$node/door32.sys
dir=${KIVOT:-${FLAXU:-${RA:-/srv/envy/kivot}}}
RA=${RA:-$dir}
export RA
name=$(sed -n '7{s/\r$//;p;q;}' "$drop")
[ -n "$name" ] || exit 0
exec "${KIVOTNODE_BIN:-/usr/local/bin/kivotnode}" set "$node" --name "$name" --pid "$PPID" >/dev/null
