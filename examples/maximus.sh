#!/bin/sh
# kivot as a Maximus (Maximus NG, on Linux) Door32 door. In the menu's TOML file:
#
#   [[option]]
#   command = "Door32_Run"
#   arguments = "/srv/bbs/doors/maximus.sh %k %#"   (where you copied this script)
#   priv_level = "Normal"
#   description = "Who's On Line"
#
# (In a menus.ctl: "NoDsp Door32_Run /srv/bbs/doors/maximus.sh_%k_%# Normal ..."; Maximus turns the
# underscores back into blanks.) %k is the node number and %# the node's temp directory, where
# Maximus writes door32.sys. Its handle line is the session's descriptor, kept open for the door,
# on which Maxtel has already done the telnet: the door uses it as a plain handle (fd:). Maximus
# keeps no USERON.BBS: feed the listing with kivotnode (see the README).
set -eu
: "${2:?usage: maximus.sh NODE NODE-TEMP-DIRECTORY}"
drop="$2/door32.sys"

RA=${RA:-/opt/maximus/doors/kivot}
FLAXU=${FLAXU:-/opt/maximus/doors/kivot}
KIVOT=${KIVOT:-/opt/maximus/doors/kivot}
export RA FLAXU KIVOT

handle=$(sed -n '2{s/[^0-9]//g;p;q}' "$drop")
KIVOT_LINE=fd:${handle:?no handle on line 2 of $drop}
KIVOT_NODE=$1
export KIVOT_LINE KIVOT_NODE

exec kivot "$drop"
