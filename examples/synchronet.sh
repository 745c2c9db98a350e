#!/bin/sh
# kivot as a Synchronet native socket door (Synchronet for Linux or BSD). In SCFG, External
# Programs > Online Programs (Doors) > your section > add "Who's On Line":
#
#   Command Line                /srv/bbs/doors/synchronet.sh %f   (where you copied this script)
#   Multiple Concurrent Users   Yes
#   Native Executable/Script    Yes
#   I/O Method                  Socket
#   BBS Drop File Type          DOOR32.SYS ("Mystic DOOR32.SYS" in older versions)
#   Place Drop File In          Node Directory
#
# %f is the path of the drop file Synchronet wrote for the call. DOOR32.SYS carries the caller's
# socket (comm type 2, its handle on line 2), which the door drives as a telnet line, and the node
# number (line 11) for online messages. Synchronet keeps no USERON.BBS: feed the listing with
# kivotnode from Synchronet's logon and logoff events (see the README).
set -eu
: "${1:?usage: synchronet.sh DOOR32.SYS}"

# The directories of the listing's files: USERON.BBS and the activity files, KIVOT.CFG (write it
# with kivotcfg --import), and HEADER.ANS (kivotcfg --header).
RA=${RA:-/sbbs/xtrn/kivot}
FLAXU=${FLAXU:-/sbbs/xtrn/kivot}
KIVOT=${KIVOT:-/sbbs/xtrn/kivot}
export RA FLAXU KIVOT

exec kivot "$1"
