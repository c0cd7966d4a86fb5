"""pyte as the caller's terminal, for the end-to-end tests: a co-process the
harness feeds, in order, every byte the door sent, which hands back what
pyte answers (its cursor-position and status reports, ESC [ 6 n and
ESC [ 5 n) for the harness to send on the line, and its screen when asked.
pyte is an 80 x 25 VT terminal in UTF-8 and takes FF as a line feed, as it
does in every program that embeds it; nothing here changes what it draws.

Requests on standard input, answers on standard output, each answer a
length line and that many bytes:
  F<n>\\n and n bytes: the door's bytes; answered with what pyte wrote back
  S\\n: answered with the screen's 25 rows, each ending in \\n
"""
import sys

import pyte

from pyte_screen import COLUMNS, ROWS, screen_rows


class AnsweringScreen(pyte.Screen):
    """A screen that keeps what pyte writes back to the program it runs."""

    def __init__(self):
        super().__init__(COLUMNS, ROWS)
        self.answers = ""

    def write_process_input(self, data):
        self.answers += data


def answer(out, payload):
    out.write(b"%d\n" % len(payload) + payload)
    out.flush()


def main():
    requests, out = sys.stdin.buffer, sys.stdout.buffer
    screen = AnsweringScreen()
    stream = pyte.ByteStream(screen)
    for request in iter(requests.readline, b""):
        if request.startswith(b"F"):
            stream.feed(requests.read(int(request[1:])))
            answer(out, screen.answers.encode())
            screen.answers = ""
        elif request == b"S\n":
            answer(out, "".join(row + "\n" for row in screen_rows(screen)).encode())


main()
