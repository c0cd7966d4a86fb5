"""A caller's UTF-8 terminal, for the end-to-end tests: the door's bytes (a
file named by the first argument) through pyte, an 80 x 25 VT terminal, and
its screen printed as 25 rows with trailing blanks removed. Form feed clears
the screen and homes the cursor, as BBS terminals do."""
import sys

import pyte

ROWS, COLUMNS = 25, 80


def screen_rows(screen):
    """The screen's rows, trailing blanks removed."""
    return ["".join(screen.buffer[row][column].data for column in range(COLUMNS)).rstrip(" ")
            for row in range(ROWS)]


if __name__ == "__main__":
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.ByteStream(screen)
    with open(sys.argv[1], "rb") as received:
        stream.feed(received.read().replace(b"\f", b"\x1b[2J\x1b[H"))
    for line in screen_rows(screen):
        sys.stdout.write(line + "\n")
