#!/bin/sh
# Makes docs/caller-screen.png: the door as a caller sees it, in a real
# xterm under Xvfb. The caller's side is a small terminal program that puts
# the door on a PTY line (VORN_COM1), shows what the door sends as code page
# 437 (form feed clears, as BBS terminals do) and types the given keys.
# Dev-time only: needs xterm, xvfb, x11-apps, imagemagick, fonts-dejavu-core.
#   docs/screenshot.sh build/vornsign [keys-after-title]
set -eu
door=$(realpath "$1")
keys=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
cp "$here"/screens/* "$work"/
printf 'COM1:\r\n38400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nAnn Caller\r\nSpringfield\r\n\r\n\r\n\r\n30\r\n1\r\n\r\n1800\r\n30\r\nGR\r\n' > "$work/DOOR.SYS"
cat > "$work/caller.py" <<'PY'
import os, pty, sys, time, select, subprocess
door, keys = sys.argv[1], sys.argv[2].encode().decode('unicode_escape').encode('latin-1')
master, slave = pty.openpty()
env = dict(os.environ, VORN_COM1=os.ttyname(slave), VORN_CONSOLE="none")
proc = subprocess.Popen([door, "DOOR.SYS"], env=env)
def show(seconds):
    end = time.time() + seconds
    while time.time() < end:
        if select.select([master], [], [], 0.05)[0]:
            data = os.read(master, 65536)
            os.write(1, data.decode('cp437').replace('\f', '\x1b[2J\x1b[H').encode('utf-8'))
show(4)
os.write(master, b'\r')
show(2)
if keys:
    os.write(master, keys)
show(float(os.environ.get('HOLD', '30')))
PY
Xvfb :77 -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
cd "$work"
DISPLAY=:77 xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 13 -bg black -fg grey -u8 \
  -e python3 caller.py "$door" "$keys" &
sleep "${SHOT_AFTER:-9}"
window=$(DISPLAY=:77 xwininfo -root -tree | awk '/xterm/ {print $1; exit}')
DISPLAY=:77 import -window "$window" "$here/docs/caller-screen.png"
echo "wrote $here/docs/caller-screen.png"
