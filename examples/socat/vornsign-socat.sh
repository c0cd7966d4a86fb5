#!/bin/sh
# Telnet callers on port 2323 of this machine without a BBS: socat hands
# each connection to a door of its own as standard input and output, and
# this script writes that call's DOOR32.SYS (a telnet line on descriptor 0,
# its node the lowest one free) before it runs the door. Run it from the door
# folder as the door's user:  sh examples/socat/vornsign-socat.sh
set -eu
door=$(pwd)
run=${VORN_RUN:-/run/vornsign}
if [ "${1-}" != call ]; then
  mkdir -p -m 0700 "$run"
  exec socat TCP-LISTEN:2323,bind=127.0.0.1,reuseaddr,fork,nodelay EXEC:"sh $0 call",nofork
fi
# The lowest node free: making its folder takes it, in one step no other
# call can come between, and the call's end frees it (the traps are set
# first, so however the call ends, its folder goes).
call=
trap '[ -z "$call" ] || rm -rf "$call"' EXIT
trap : HUP INT TERM
node=1
until mkdir -m 0700 "$run/call$node" 2>/dev/null; do
  [ -d "$run/call$node" ] && [ "$node" -lt 999 ] || { echo "vornsign-socat.sh: no node free in $run" >&2; exit 1; }
  node=$((node + 1))
done
call=$run/call$node
printf '2\r\n0\r\n38400\r\nVORN BBS\r\n0\r\nGuest %s\r\nGuest %s\r\n10\r\n60\r\n1\r\n%s\r\n' \
  "$node" "$node" "$node" > "$call/DOOR32.SYS"
cd "$door" && VORN_CONSOLE="listen:$run/" ./vornsign "$call/DOOR32.SYS"
