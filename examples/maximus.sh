#!/bin/sh
# kivot as a Maximus (Maximus NG, on Linux) Door32 door. In the menu's TOML file:
#
#   [[option]]
#   command = "xtern_door32"
#   arguments = "/srv/bbs/doors/maximus.sh %k %#"   (where you copied this script)
#   priv_level = "Normal"
#   description = "Who's online"
#
# (In a menus.ctl: "NoDsp Door32_Run /srv/bbs/doors/maximus.sh_%k_%# Normal ..."; Maximus turns the
# underscores back into blanks.) %k is the node number and %# the node's temp directory
# (.../tmp/node01 for node 1, the node in two hex digits), where Maximus writes door32.sys; the
# caller's socket, kept open for the door, is on its line 2, and the door handles the telnet
# connection itself. Maximus keeps no USERON.BBS: feed the listing with kivotnode (see the README).
set -eu
: "${1:?usage: maximus.sh NODE [NODE-TEMP-DIRECTORY]}"
# Without %#, the node's directory below the default run directory.
drop_dir=${2:-/opt/maximus/run/tmp/node$(printf '%02x' "$1")}

# One default for the three directories; whichever is set stands in for the others.
dir=${KIVOT:-${FLAXU:-${RA:-/opt/maximus/doors/kivot}}}
RA=${RA:-$dir}
FLAXU=${FLAXU:-$dir}
KIVOT=${KIVOT:-$dir}
KIVOT_NODE=$1
# The door's log: a file every node appends to, "syslog", or empty for none.
KIVOT_LOG=${KIVOT_LOG:-}
export RA FLAXU KIVOT KIVOT_NODE KIVOT_LOG

exec "${KIVOT_BIN:-/usr/local/bin/kivot}" "${drop_dir%/}/door32.sys"
