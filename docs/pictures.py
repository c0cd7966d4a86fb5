#!/usr/bin/env python3
"""Makes the README's pictures from real runs of the built door.

  docs/pictures.py <vornsign> <folder for the PNGs>

Each picture comes from a whole call on the real program in a scratch door
folder (the five screen files, a DOOR.SYS for the caller Ann Caller, a
PLAYERS.LST with four players). The two callers' calls run with the
defaults, nothing set for the line: the door's probe asks each terminal and
picks how to draw for it, and the script checks in the call log that it
picked `bbs cp437` for the one and `vt utf8` for the other.

  bbs-<screen>.png      a CP437 BBS terminal on a PTY line (pyte fed each
                        byte as its CP437 glyph, FF clearing the screen,
                        answers the probe); its byte stream, cut at the
                        screen's last clear, rendered by ansilove (a CP437
                        ANSI renderer, as a BBS terminal draws)
  vt-<screen>.png       a real xterm under Xvfb in UTF-8 (FF a line feed),
                        which answers the probe itself, captured with
                        ImageMagick
  sysop-console.png     the door run in a real xterm as the sysop's console,
                        the caller on a PTY line (VORN_COM1)
  attached.png          vornsign --attach in a real xterm, to a call started
                        headless with VORN_CONSOLE=listen:<socket>

for <screen> the title, the menu, the registration form and the player list.
Needs ansilove, xterm, xvfb, imagemagick, fonts-dejavu-core and python3-pyte
(scripts/install-deps.sh --pictures). The X server runs on a display it
picks free itself, and everything started, the scratch folders too, is gone
at the end, so runs can follow each other beside other X servers.
"""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

import pyte

DOOR = os.path.realpath(sys.argv[1])
OUT = os.path.realpath(sys.argv[2])
SOURCE = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
DISPLAY = None  # the X server's, once it runs
SCRATCH = None  # the folder every door folder and window id file goes in
XTERM = ["xterm", "-geometry", "80x25+0+0", "-fa", "DejaVu Sans Mono", "-fs", "13",
         "-bg", "black", "-fg", "grey", "-u8", "+sb", "-b", "0"]
PLAYERS = [("Sam Spade", "Samuel Spade", "San Francisco"), ("Nora Charles", "Nora C.", "New York"),
           ("Ellery Queen", "E. Queen", "Wrightsville"), ("Lew Archer", "Lewis Archer", "Santa Teresa")]


def door_folder():
    folder = tempfile.mkdtemp(prefix="door-", dir=SCRATCH)
    for name in os.listdir(os.path.join(SOURCE, "screens")):
        shutil.copy(os.path.join(SOURCE, "screens", name), folder)
    lines = ["COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "Ann Caller", "Springfield", "", "", "",
             "30", "1", "", "1800", "30", "GR"]
    with open(os.path.join(folder, "DOOR.SYS"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    with open(os.path.join(folder, "PLAYERS.LST"), "wb") as f:
        for entry in PLAYERS:
            f.write("".join(item + "\r\n" for item in entry).encode())
    return folder


class BbsTerminal:
    """A CP437 BBS terminal's answers: pyte fed each byte as its CP437 glyph,
    FF as a clear, so its cursor-position reports are a BBS terminal's."""

    def __init__(self):
        self.answers = ""
        self.screen = pyte.Screen(80, 25)
        self.screen.write_process_input = self.keep
        self.stream = pyte.Stream(self.screen)

    def keep(self, data):
        self.answers += data

    def feed(self, data):
        self.stream.feed(data.replace(b"\f", b"\x1b[2J\x1b[H").decode("cp437"))
        answers, self.answers = self.answers, ""
        return answers.encode()


class Line:
    """The caller's side of a PTY line: what the door sent, and keys typed;
    with a terminal, what it answers goes back on the line."""

    def __init__(self, terminal=None):
        self.master, self.slave = pty.openpty()
        self.received = b""
        self.mark = 0  # what had come when the last key was typed
        self.terminal = terminal

    def slave_path(self):
        return os.ttyname(self.slave)

    def read_for(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if select.select([self.master], [], [], 0.05)[0]:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return
                self.received += data
                if self.terminal:
                    os.write(self.master, self.terminal.feed(data))

    def settle(self, quiet=0.8, longest=15):
        """Reads until the door has been quiet for `quiet` seconds."""
        end = time.time() + longest
        while time.time() < end:
            before = len(self.received)
            self.read_for(quiet)
            if len(self.received) == before:
                return

    def wait_for(self, text, longest=15):
        """Reads until `text` came after the last key typed, then until quiet."""
        end = time.time() + longest
        while text not in self.received[self.mark:] and time.time() < end:
            self.read_for(0.1)
        self.settle()

    def type(self, keys, pause=0.3):
        self.read_for(0)
        self.mark = len(self.received)
        for key in keys:
            os.write(self.master, key.encode("latin-1"))
            self.read_for(pause)


def walk(type_keys, wait_for, settle, shot):
    """The call every picture set shows: title, menu, form, list, quit."""
    wait_for(b"Press")  # the title's pause prompt; then the title itself
    settle()
    shot("title")
    type_keys("\r")
    wait_for(b"QUIT THE VORN SIGN-UP")
    shot("menu")
    type_keys("\r")
    settle()
    type_keys("Ann Player\rAnn Caller\rSpring")
    settle()
    shot("form")
    type_keys("field\r")
    wait_for(b"QUIT THE VORN SIGN-UP", longest=20)
    type_keys("2\r")
    settle()
    shot("list")
    type_keys(" ")
    wait_for(b"QUIT THE VORN SIGN-UP")
    type_keys("8\r")


def last_screen(stream):
    """The bytes since the last clear (FF or ESC[2J), as a BBS terminal shows them then."""
    cut = max(stream.rfind(b"\x0c") + 1, stream.rfind(b"\x1b[2J") + 4 if b"\x1b[2J" in stream else 0)
    return stream[cut:]


def defaults(line, folder):
    """The door's environment with nothing set for the line but where it is."""
    env = {name: value for name, value in os.environ.items() if not name.startswith("VORN_")}
    return dict(env, VORN_COM1=line.slave_path(), VORN_CONSOLE="none", VORN_LOG=os.path.join(folder, "calls.log"))


def check_choice(folder, kind):
    """The call log names what the probe chose; it must be `kind`."""
    with open(os.path.join(folder, "calls.log"), encoding="latin-1") as log:
        chosen = re.search(r"the caller's terminal: ([^\t]*)", log.read())
    if not chosen or not chosen.group(1).startswith(kind):
        raise RuntimeError("the probe chose %s, not %s" % (chosen.group(1) if chosen else "nothing", kind))
    print("the probe chose", chosen.group(1))


def bbs_pictures():
    folder = door_folder()
    line = Line(BbsTerminal())
    door = start([DOOR, "DOOR.SYS"], cwd=folder, env=defaults(line, folder))

    def shot(name):
        art = os.path.join(folder, name + ".ans")
        with open(art, "wb") as f:
            f.write(last_screen(line.received))
        subprocess.run(["ansilove", "-q", "-o", os.path.join(OUT, "bbs-" + name + ".png"), art], check=True,
                       stdout=subprocess.DEVNULL)

    walk(line.type, line.wait_for, line.settle, shot)
    door.wait(timeout=20)
    check_choice(folder, "bbs cp437")


def window_file(title):
    return os.path.join(SCRATCH, title + ".window")


def window_of(title):
    """The id the xterm titled so gave its command (xterm's WINDOWID)."""
    for _ in range(100):
        if os.path.exists(window_file(title)):
            with open(window_file(title)) as f:
                window = f.read().strip()
            if window:
                return window
        time.sleep(0.1)
    raise RuntimeError("no xterm window " + title)


def capture(title, path):
    subprocess.run(["import", "-window", window_of(title), path], env=dict(os.environ, DISPLAY=DISPLAY), check=True)


def xterm(title, command, cwd, env, **options):
    """An xterm whose command first writes the window's id where window_of finds it."""
    tell = ["sh", "-c", 'echo "$WINDOWID" > "$0" && exec "$@"', window_file(title)]
    return start(XTERM + ["-T", title, "-e"] + tell + command, cwd=cwd,
                 env=dict(env, DISPLAY=DISPLAY, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8"), **options)


def start_x_server():
    """Xvfb on a display it finds free; it writes the number once it takes clients."""
    global DISPLAY
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    DISPLAY = ":" + number.decode().strip()
    return server


STARTED = []  # every process started, stopped at the end if it is still there


def start(command, **options):
    process = subprocess.Popen(command, **options)
    STARTED.append(process)
    return process


def stop(process):
    """SIGTERM, so that Xvfb removes its lock file; SIGKILL only if it will not go."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


RELAY = r"""
import os, select, sys, tty
# In the xterm: the caller's terminal. What the door sends goes to the
# terminal unchanged; what the terminal answers (raw, unechoed) and what
# arrives on the FIFO are typed to the door.
master, keys = int(sys.argv[1]), os.open(sys.argv[2], os.O_RDONLY | os.O_NONBLOCK)
tty.setraw(0)
while True:
    ready = select.select([master, keys, 0], [], [], 1)[0]
    if master in ready:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        os.write(1, data)
    if keys in ready:
        os.write(master, os.read(keys, 1024))
    if 0 in ready:
        os.write(master, os.read(0, 1024))
"""


def vt_pictures():
    folder = door_folder()
    line = Line()
    fifo = os.path.join(folder, "keys")
    os.mkfifo(fifo)
    with open(os.path.join(folder, "relay.py"), "w") as f:
        f.write(RELAY)
    os.set_inheritable(line.master, True)
    env = defaults(line, folder)
    terminal = xterm("vt-caller", ["python3", "relay.py", str(line.master), fifo], folder, os.environ, close_fds=False)
    window_of("vt-caller")
    keys = os.open(fifo, os.O_WRONLY)
    door = start([DOOR, "DOOR.SYS"], cwd=folder, env=env)

    # The relay in the xterm reads the line, so this side waits by the clock,
    # with room to spare, where the BBS run waits for the bytes.
    def type_keys(text, pause=0.3):
        for key in text:
            os.write(keys, key.encode("latin-1"))
            time.sleep(pause)

    def wait_for(_text, longest=0):
        time.sleep(2.5 if longest == 0 else 4)

    def settle():
        time.sleep(1.2)

    walk(type_keys, wait_for, settle, lambda name: capture("vt-caller", os.path.join(OUT, "vt-" + name + ".png")))
    door.wait(timeout=20)
    stop(terminal)
    check_choice(folder, "vt utf8")


def console_picture():
    folder = door_folder()
    line = Line()
    env = dict(os.environ, VORN_COM1=line.slave_path())
    terminal = xterm("sysop-console", [DOOR, "DOOR.SYS"], folder, env)
    line.wait_for(b"Press")
    line.settle()
    line.type("\r")
    line.wait_for(b"QUIT THE VORN SIGN-UP")
    line.type("\r")
    line.settle()
    line.type("Ann Player\rAnn Caller\rSpring")
    line.settle()
    capture("sysop-console", os.path.join(OUT, "sysop-console.png"))
    line.type("field\r")
    line.wait_for(b"QUIT THE VORN SIGN-UP", longest=20)
    line.type("8\r")
    line.settle()
    terminal.wait(timeout=20)


def attached_picture():
    folder = door_folder()
    line = Line()
    socket = os.path.join(folder, "sockets") + "/"
    env = dict(os.environ, VORN_COM1=line.slave_path(), VORN_CONSOLE="listen:" + socket)
    door = start([DOOR, "DOOR.SYS"], cwd=folder, env=env)
    line.wait_for(b"Press")
    line.settle()
    line.type("\r")
    line.wait_for(b"QUIT THE VORN SIGN-UP")
    line.type("2\r")
    line.settle()
    terminal = xterm("attached", [DOOR, "--attach", socket, "1"], folder, os.environ)
    window_of("attached")
    line.read_for(2)
    capture("attached", os.path.join(OUT, "attached.png"))
    line.type(" ")
    line.wait_for(b"QUIT THE VORN SIGN-UP")
    line.type("8\r")
    door.wait(timeout=20)
    terminal.wait(timeout=10)


def main():
    global SCRATCH
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="vorn-pictures-") as SCRATCH:
        server = None
        try:
            bbs_pictures()
            server = start_x_server()
            vt_pictures()
            console_picture()
            attached_picture()
        finally:
            for process in reversed(STARTED):
                stop(process)
            if server:
                stop(server)
    for name in sorted(os.listdir(OUT)):
        print("made", os.path.join(OUT, name))


main()
