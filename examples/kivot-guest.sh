#!/bin/sh
# kivot for a guest who reaches the machine without a BBS: one door per connection, started by
# inetd, systemd (kivot-telnet@.service), socat or sshd's ForceCommand (sshd_config-kivot). It
# takes the lowest free node, writes that node's record with kivotnode (owned by this very
# process, which becomes the door, so the node is free again the moment the door ends, however it
# ends), writes a DOOR32.SYS for the guest and starts the door on it.
#
#   KIVOT_LINE        the caller's line: telnet:0 (the default) when the connection is standard
#                     input, as inetd, systemd and socat pass it; stdio under sshd, whose session
#                     terminal is the caller's line
#   KIVOT_GUEST_NAME  the name listed (default "Telnet Guest"; under sshd the login name)
#   KIVOT_GUEST_FROM  the place listed (under sshd the caller's address)
#   KIVOT_NODES       how many nodes the guests may take, from 1 (default 16); keep node_count of
#                     KIVOT.CFG at least as high
#   KIVOT_RUN_DIR     where the node locks and drop files go (default $RA/guest), writable
#   RA FLAXU KIVOT    the door's directories (one default, /var/lib/kivot, for all three)
#   KIVOT_BIN, KIVOTNODE_BIN  the programs (default /usr/local/bin/kivot and .../kivotnode)
#   KIVOT_LOG         the door's log: a file, "syslog", or empty for none
set -eu

dir=${KIVOT:-${FLAXU:-${RA:-/var/lib/kivot}}}
RA=${RA:-$dir}
FLAXU=${FLAXU:-$dir}
KIVOT=${KIVOT:-$dir}
KIVOT_LINE=${KIVOT_LINE:-telnet:0}
# Guests come from BBS terminals and desktop ones alike: ask each terminal.
KIVOT_CHARSET=${KIVOT_CHARSET:-auto}
KIVOT_LOG=${KIVOT_LOG:-}
export RA FLAXU KIVOT KIVOT_LINE KIVOT_CHARSET KIVOT_LOG
run=${KIVOT_RUN_DIR:-${RA%/}/guest}
nodes=${KIVOT_NODES:-16}
name=${KIVOT_GUEST_NAME:-}
if [ -z "$name" ]; then
  # Under sshd the login name; a telnet guest has none.
  if [ -n "${SSH_CONNECTION:-}" ]; then name=${USER:-$(id -un)}; else name="Telnet Guest"; fi
fi
from=${KIVOT_GUEST_FROM:-}
[ -z "$from" ] && [ -n "${SSH_CLIENT:-}" ] && from=${SSH_CLIENT%% *}
mkdir -p "$run"

# A node is taken by holding its lock; descriptor 9 stays open into the door, so the node is held
# exactly as long as the door runs, and two guests never share one.
node=0
n=1
while [ "$n" -le "$nodes" ]; do
  exec 9>>"$run/node$n.lock"
  if flock -n 9; then
    node=$n
    break
  fi
  exec 9>&-
  n=$((n + 1))
done
if [ "$node" -eq 0 ]; then
  printf 'All %s nodes are busy, please call again later.\r\n' "$nodes"
  exit 1
fi

# The door knows a drop file by its name: each node's DOOR32.SYS in a directory of its own.
mkdir -p "$run/node$node"
drop="$run/node$node/door32.sys"
# DOOR32.SYS: comm type 2 on handle 0 (KIVOT_LINE decides all the same), 38400, the BBS's name,
# user number, real name and handle, security level, minutes left, ANSI, node.
printf '2\r\n0\r\n38400\r\nkivot guest\r\n0\r\n%s\r\n%s\r\n10\r\n60\r\n1\r\n%s\r\n' \
  "$name" "$name" "$node" >"$drop"

"${KIVOTNODE_BIN:-/usr/local/bin/kivotnode}" set "$node" --name "$name" --from "$from" --pid $$
exec "${KIVOT_BIN:-/usr/local/bin/kivot}" "$drop"
