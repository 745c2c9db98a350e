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
dir=${2:-/opt/maximus/run/tmp/node$(printf '%02x' "$1")}

RA=${RA:-/opt/maximus/doors/kivot}
FLAXU=${FLAXU:-/opt/maximus/doors/kivot}
KIVOT=${KIVOT:-/opt/maximus/doors/kivot}
KIVOT_NODE=$1
export RA FLAXU KIVOT KIVOT_NODE

exec kivot "${dir%/}/door32.sys"
