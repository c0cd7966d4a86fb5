#!/usr/bin/python3
# A host that converts only the door's output, as some BBSes do for their
# UTF-8 callers: the door runs on a PTY of the host's, what it writes goes to
# the caller (this program's standard output) as UTF-8 of its CP437 bytes,
# and what the caller types goes to the door untouched.
# Usage: converting_host.py <door> <argument>...
import codecs
import os
import pty
import select
import sys
import tty

pid, door = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
if os.isatty(0):
    tty.setraw(0)
to_utf8 = codecs.getincrementaldecoder("cp437")()
while True:
    ready, _, _ = select.select([0, door], [], [])
    try:
        if door in ready:
            out = os.read(door, 65536)
            if not out:
                break
            os.write(1, to_utf8.decode(out).encode("utf-8"))
        if 0 in ready:
            keys = os.read(0, 65536)
            if not keys:
                break
            os.write(door, keys)
    except OSError:  # the door ended (EIO on its PTY) or the caller went away
        break
try:
    os.kill(pid, 1)  # the caller hung up: the door's line goes with it
except ProcessLookupError:
    pass
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
