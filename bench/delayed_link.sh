#!/bin/bash
# A 256 KB screen file over a TCP link with real delay, beside the bulk
# writer's floor (the same bytes in 64 KB writes on the same link): the door
# in two network namespaces joined by vde_switch and wirefilter (which
# delays both directions; MTU 1500 on every interface), started by the
# README's socat line; by socat without nodelay, so that only the door sets
# its connection's options (as under systemd's Accept=yes); and behind
# socat relaying its bytes, with and without nodelay; for each build of the
# door named. As root, with vde-switch and vde-wirefilter
# installed (Debian's packages of those names):
#
#   bench/delayed_link.sh [-d ONE_WAY_MS] [-n SHOWS] [--loopback] NAME=PROGRAM...
#
# e.g. bench/delayed_link.sh -d 20 after=build/vornsign before=/tmp/old/vornsign
# prints, for each way, the median and mean time of a show and their ratio to
# the floor's. --loopback runs both sides on 127.0.0.1 instead, undelayed.
set -euo pipefail

delay=20
shows=20
loopback=
while [ $# -gt 0 ]; do
  case $1 in
    -d) delay=$2; shift 2 ;;
    -n) shows=$2; shift 2 ;;
    --loopback) loopback=1; shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { sed -n '2,16s/^# \{0,1\}//p' "$0"; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
caller="python3 $here/delayed_link_caller.py"
work=$(mktemp -d /tmp/vorn-link.XXXXXX)
door_ns=vorn-link-door caller_ns=vorn-link-caller wire_ns=vorn-link-wire
door_address=10.231.0.1 caller_address=10.231.0.2
port=2323 floor_port=2324
pids=()

in_door=() in_caller=()
[ -n "$loopback" ] || in_door=(ip netns exec "$door_ns") in_caller=(ip netns exec "$caller_ns")

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -z "$loopback" ]; then
    for pid in $(ip netns pids "$wire_ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    for ns in "$door_ns" "$caller_ns" "$wire_ns"; do ip netns del "$ns" 2>/dev/null || true; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# door ns --veth-- wire ns: bridge, tap A, vde_switch, wirefilter, tap B, bridge --veth-- caller ns
make_link() {
  for ns in "$door_ns" "$caller_ns" "$wire_ns"; do ip netns add "$ns"; ip -n "$ns" link set lo up; done
  local w="ip -n $wire_ns"
  ip link add vl-door type veth peer name vl-door-w
  ip link add vl-caller type veth peer name vl-caller-w
  ip link set vl-door netns "$door_ns"
  ip link set vl-caller netns "$caller_ns"
  ip link set vl-door-w netns "$wire_ns"
  ip link set vl-caller-w netns "$wire_ns"
  $w link add br-door type bridge
  $w link add br-caller type bridge
  ip netns exec "$wire_ns" ip tuntap add dev tap-a mode tap
  ip netns exec "$wire_ns" ip tuntap add dev tap-b mode tap
  for device in vl-door-w tap-a; do $w link set "$device" master br-door; done
  for device in vl-caller-w tap-b; do $w link set "$device" master br-caller; done
  for device in vl-door-w vl-caller-w tap-a tap-b br-door br-caller; do $w link set "$device" mtu 1500 up; done
  ip -n "$door_ns" addr add "$door_address/24" dev vl-door
  ip -n "$caller_ns" addr add "$caller_address/24" dev vl-caller
  ip -n "$door_ns" link set vl-door mtu 1500 up
  ip -n "$caller_ns" link set vl-caller mtu 1500 up
  ip netns exec "$wire_ns" vde_switch --daemon --hub --tap tap-a --sock "$work/switch" \
    </dev/null >"$work/switch.log" 2>&1
  ip netns exec "$wire_ns" setsid -f sh -c \
    "sleep infinity | wirefilter -v $work/switch:tap://tap-b -d $delay" </dev/null >"$work/wirefilter.log" 2>&1
  for _ in $(seq 50); do "${in_caller[@]}" $caller rtt "$door_address" 9 >/dev/null 2>&1 && return; sleep 0.2; done
}

# The door folder: the screens, a 256 KB information screen of block art in
# 79-column CR LF lines, and a DOOR.SYS for every caller.
make_door_folder() {
  mkdir -p "$work/door"
  cp "$here/../screens/"* "$work/door/"
  python3 - "$work/door/INFO1.ans" <<'EOF'
import sys
end = b'\x1b[0m -- end of the block art --\r\n'
art = bytearray()
line = 0
while len(art) < 256 * 1024:
    for run in range(8):
        art += b'\x1b[%d;%dm' % (30 + (line + run) % 8, 40 + run % 8) + bytes([0xB0 + (line + run) % 4]) * 9
    art += b'\x1b[0m\xdb\xdc\xdf\xfe\xfe\xfe\xfe\r\n'
    line += 1
open(sys.argv[1], 'wb').write(bytes(art[:256 * 1024 - len(end)]) + end)
EOF
  printf '%s\r\n' COM1: 38400 8 1 N Y Y Y Y "John Caller" Springfield 555-0100 555-0101 "" 30 12 01/02/25 1800 60 GR \
    > "$work/door/DOOR.SYS"
}

# Prints the median and the mean of the times on standard input, in ms.
summary() { python3 -c 'import sys,statistics as s; t=[float(x) for x in sys.stdin]; print("%.3f %.3f" % (s.median(t), s.mean(t)))'; }
ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

# One way of serving: $1 its name, the rest the socat line's addresses (PROGRAM in them is the door).
measure() {
  local name=$1; shift
  (cd "$work/door" && export VORN_COM1=telnet:stdio VORN_CONSOLE=none && exec "${in_door[@]}" socat "$@") \
    </dev/null >"$work/socat.log" 2>&1 &
  pids+=($!)
  sleep 0.5
  "${in_caller[@]}" $caller door "$target" "$port" "$work/door" "$shows" | summary > "$work/$name"
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  read -r median mean < "$work/$name"
  printf '%-40s %8.2f %8.2f %6.2f %6.2f\n' "$name" "$median" "$mean" \
    "$(ratio "$median" "$floor_median")" "$(ratio "$mean" "$floor_mean")"
}

make_door_folder
if [ -n "$loopback" ]; then
  target=127.0.0.1 listen_on=127.0.0.1
else
  make_link
  target=$door_address listen_on=$door_address
fi
rtt=$("${in_caller[@]}" $caller rtt "$target" 9 2>/dev/null || echo '?')

"${in_door[@]}" $caller floor-server "$floor_port" "$work/door/INFO1.ans" </dev/null >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
read -r floor_median floor_mean < <("${in_caller[@]}" $caller floor "$target" "$floor_port" "$work/door/INFO1.ans" "$shows" | summary)
link="one-way delay $delay ms, MTU 1500"
[ -z "$loopback" ] || link=loopback
echo "link: $link; round trip (a refused TCP connect) $rtt ms; $shows shows each"
printf '%-40s %8s %8s %6s %6s\n' "way" "median" "mean" "×floor" "(mean)"
printf '%-40s %8.2f %8.2f\n' "bulk writer (64 KB writes, nodelay)" "$floor_median" "$floor_mean"
listen=TCP-LISTEN:$port,bind=$listen_on,reuseaddr,fork
for build in "$@"; do
  label=${build%%=*} program=$(realpath "${build#*=}")
  measure "$label: socat nodelay, EXEC nofork" "$listen,nodelay" "EXEC:$program DOOR.SYS,nofork"
  measure "$label: socat plain, EXEC nofork" "$listen" "EXEC:$program DOOR.SYS,nofork"
  measure "$label: socat nodelay, EXEC relayed" "$listen,nodelay" "EXEC:$program DOOR.SYS"
  measure "$label: socat plain, EXEC relayed" "$listen" "EXEC:$program DOOR.SYS"
done
