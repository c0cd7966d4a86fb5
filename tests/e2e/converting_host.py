#!/usr/bin/python3
# A BBS host that runs a door for one caller (this program's standard input
# and output) and converts only the door's output, as Synchronet and
# ENiGMA do: for a UTF-8 caller the door's CP437 bytes go out as UTF-8 (FF
# and every code below 128 as they are), for a CP437 caller as they are;
# the caller's keys go to the door untouched. The door runs on a PTY of the
# host's, its controlling terminal and also its standard error, as node-pty
# leaves it; or, in passthru mode, as Synchronet's socket mode runs a door:
# standard input and output /dev/null, the line a loopback TCP socket handed
# over as descriptor N, on which the host has decoded the caller's telnet
# already, and each FF of the door's the host's own clear.
# Usage: converting_host.py [--cp437-caller] [--log-apart] [--passthru N]
#                           [--pid-file PATH] <door> <argument>...
# --log-apart makes the door's standard error a pipe into this program's
# standard error, its log, where each line goes after the program's file
# name, "vornsign: <line>", as Synchronet logs it; --pid-file names a file
# for the door's process id.
import codecs
import os
import pty
import select
import signal
import socket
import sys
import tty

CLEAR = b"\x1b[2J\x1b[H"  # the host's clear for the door's FF in passthru mode

args = sys.argv[1:]
cp437_caller = log_apart = False
passthru = pid_file = None
while args and args[0].startswith("--"):
    option = args.pop(0)
    if option == "--cp437-caller":
        cp437_caller = True
    elif option == "--log-apart":
        log_apart = True
    elif option == "--passthru":
        passthru = int(args.pop(0))
    elif option == "--pid-file":
        pid_file = args.pop(0)

log_read, log = os.pipe() if log_apart else (None, os.dup(2))


def start_on_pty():
    pid, door = pty.fork()
    if pid == 0:
        if log_apart:
            os.dup2(log, 2)
        os.execv(args[0], args)
    return pid, door


def start_on_passthru():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    ours = socket.create_connection(listener.getsockname())
    theirs, _ = listener.accept()
    listener.close()
    pid = os.fork()
    if pid == 0:
        null = os.open(os.devnull, os.O_RDWR)
        os.dup2(null, 0)
        os.dup2(null, 1)
        os.dup2(log, 2)
        os.dup2(theirs.fileno(), passthru)  # dup2 leaves it open across exec
        os.execv(args[0], args)
    theirs.close()
    return pid, ours.detach()


pid, door = start_on_passthru() if passthru is not None else start_on_pty()
os.close(log)
signal.signal(signal.SIGHUP, signal.SIG_IGN)  # a BBS outlives its caller's hang-up
if pid_file:
    with open(pid_file, "w") as f:
        f.write("%d\n" % pid)
if os.isatty(0):
    tty.setraw(0)
to_utf8 = codecs.getincrementaldecoder("cp437")()


def for_caller(out):
    if passthru is not None:
        out = out.replace(b"\f", CLEAR)
    return out if cp437_caller else to_utf8.decode(out).encode("utf-8")


program = os.path.basename(args[0]).encode()
logged = b""


def take_log():
    global logged, log_read
    got = os.read(log_read, 65536)
    if not got:
        log_read = None
    logged += got
    *lines, logged = logged.split(b"\n")
    for line in lines:
        if line.strip(b"\r"):
            os.write(2, program + b": " + line.strip(b"\r") + b"\n")


while True:
    ready, _, _ = select.select([0, door] + ([log_read] if log_read is not None else []), [], [])
    try:
        if log_read is not None and log_read in ready:
            take_log()
        if door in ready:
            out = os.read(door, 65536)
            if not out:
                break
            os.write(1, for_caller(out))
        if 0 in ready:
            keys = os.read(0, 65536)
            if not keys:
                break
            os.write(door, keys)
    except OSError:  # the door ended (EIO on its PTY) or the caller went away
        break
if passthru is not None:
    os.close(door)  # no signal: the door sees its socket close
else:
    try:
        os.kill(pid, 1)  # the caller hung up: the door's line goes with it
    except ProcessLookupError:
        pass
_, status = os.waitpid(pid, 0)
while log_read is not None:  # the rest of the door's lines, to its log's end
    take_log()
sys.exit(os.waitstatus_to_exitcode(status))
