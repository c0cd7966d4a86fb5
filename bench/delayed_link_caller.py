#!/usr/bin/env python3
"""The caller's and the bulk writer's sides of bench/delayed_link.sh.

  delayed_link_caller.py rtt HOST PORT
      the round trip: the median time a TCP connect to a port nobody
      listens on takes to be refused (SYN to RST)
  delayed_link_caller.py floor-server PORT ART
      the bulk writer: for each byte a caller sends, ART in 64 KB writes
  delayed_link_caller.py floor HOST PORT ART SHOWS
  delayed_link_caller.py door HOST PORT DOORDIR SHOWS
      a caller that asks for the screen SHOWS times (from the bulk writer,
      or from the door's menu as its information screen) and prints each
      time from the key to the screen's last byte, in milliseconds

Each show starts after the same pause on both sides, so that both start
from a connection that has been idle as long.
"""
import socket
import statistics
import sys
import time

BULK_BLOCK = 64 * 1024
PAUSE_BEFORE_SHOW = 0.3  # longer than TCP's least retransmission timeout
WAIT = 30.0


def tail_of(path):
    with open(path, 'rb') as f:
        return f.read()[-32:]


class Caller:
    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=WAIT)
        self.got = bytearray()

    def send(self, keys):
        self.sock.sendall(keys)

    def wait_for(self, text, since):
        while self.got.find(text, max(since, len(self.got) - len(text) - BULK_BLOCK)) < 0:
            chunk = self.sock.recv(BULK_BLOCK)
            if not chunk:
                raise SystemExit('the line closed while waiting for %r' % text[:20])
            self.got += chunk

    def timed_show(self, keys, tail):
        time.sleep(PAUSE_BEFORE_SHOW)
        mark = len(self.got)
        start = time.perf_counter()
        self.send(keys)
        self.wait_for(tail, mark)
        return (time.perf_counter() - start) * 1000


# A connection to a port nothing listens on is refused one round trip later.
def rtt(host, port):
    times = []
    for _ in range(9):
        start = time.perf_counter()
        try:
            socket.create_connection((host, int(port)), timeout=2).close()
        except ConnectionRefusedError:
            pass
        times.append((time.perf_counter() - start) * 1000)
    print('%.1f' % statistics.median(times))


def floor_server(port, art):
    with open(art, 'rb') as f:
        data = f.read()
    listener = socket.create_server(('', int(port)), reuse_port=True)
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while conn.recv(1):
            for at in range(0, len(data), BULK_BLOCK):
                conn.sendall(data[at:at + BULK_BLOCK])
        conn.close()


def floor(host, port, art, shows):
    caller = Caller(host, int(port))
    tail = tail_of(art)
    for _ in range(int(shows)):
        print('%.2f' % caller.timed_show(b'g', tail), flush=True)


# The door's walk: past the title to the menu, then the information screen
# (the menu's third item) and back to the menu with a key, SHOWS times.
def door(host, port, doordir, shows):
    caller = Caller(host, int(port))
    menu_end = tail_of(doordir + '/VORN1.1')
    caller.wait_for(tail_of(doordir + '/VORN.ANS'), 0)
    time.sleep(PAUSE_BEFORE_SHOW)
    caller.send(b'\r')
    caller.wait_for(menu_end, 0)
    for _ in range(int(shows)):
        print('%.2f' % caller.timed_show(b'22\r', tail_of(doordir + '/INFO1.ans')), flush=True)
        time.sleep(PAUSE_BEFORE_SHOW)
        mark = len(caller.got)
        caller.send(b'x')
        caller.wait_for(menu_end, mark)


if __name__ == '__main__':
    {'rtt': rtt, 'floor-server': floor_server, 'floor': floor, 'door': door}[sys.argv[1]](*sys.argv[2:])
