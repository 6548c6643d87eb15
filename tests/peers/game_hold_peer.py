#!/usr/bin/env python3
"""The peer of the game test on what peers can make a server hold: 24 framed clients of the
game's server each announce a packet of 60 MB and send 40 MB of it, all at once, and never finish.

Usage: game_hold_peer.py WORDS_FILE

Picks a free port and prints "port N" (the game opens its server there). Finds the player by the
listening socket, notes its resident memory, logs the 24 clients in and feeds them in turns until
each has sent its 40 MB or the server has closed it. Then a 25th client logs in and sends the
packet "grew N" with the player's growth of resident memory in MB over the flood (its peak) and
closes. Every wait is bounded.
"""
import os
import socket
import struct
import sys
import time

from peerlib import words, read_exactly, packet

CLIENTS = 24
ANNOUNCED = 60 << 20
SENT = 40 << 20


def listener_pid(port):
    """The process holding the listening socket on 127.0.0.1:port, or None."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if int(fields[1].split(":")[1], 16) == port and fields[3] == "0A":
                        inodes.add(fields[9])
        except OSError:
            pass
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            for fd in os.listdir("/proc/%s/fd" % pid):
                link = os.readlink("/proc/%s/fd/%s" % (pid, fd))
                if link.startswith("socket:[") and link[8:-1] in inodes:
                    return int(pid)
        except OSError:
            continue
    return None


def memory_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def login(w, port, deadline):
    while True:
        try:
            conn = socket.create_connection(("127.0.0.1", port), timeout=20)
            break
        except OSError:
            if time.time() > deadline:
                return None
            time.sleep(0.1)
    if read_exactly(conn, 18) != b"QV:Pandim-Connect\0":
        return None
    conn.sendall(struct.pack("<IIII", w["kHelloWord1"], w["kHelloWord2"], 16, 0))
    if read_exactly(conn, 12) != struct.pack("<III", w["kConfirmWord1"], w["kConfirmWord2"], 12):
        return None
    return conn


def main():
    w = words(sys.argv[1])
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    print("port", port, flush=True)
    deadline = time.time() + 30
    first = login(w, port, deadline)
    pid = listener_pid(port)
    if first is None or pid is None:
        print("no server", flush=True)
        return
    before = memory_kb(pid, "VmRSS")
    clients = [first] + [login(w, port, deadline) for _ in range(CLIENTS - 1)]
    if any(c is None for c in clients):
        print("login failed", flush=True)
        return
    head = struct.pack("<III", 0xDEADC0DE, 12, ANNOUNCED)
    piece = b"h" * (256 << 10)
    left = {}
    for c in clients:
        c.sendall(head)
        c.setblocking(False)
        left[c] = SENT
    peak = before
    stop = time.time() + 40
    while left and time.time() < stop:
        for c in list(left):
            try:
                n = c.send(piece[:min(len(piece), left[c])])
            except BlockingIOError:
                continue
            except OSError:
                del left[c]  # the server let it go
                continue
            left[c] -= n
            if left[c] == 0:
                del left[c]
        peak = max(peak, memory_kb(pid, "VmRSS"))
        time.sleep(0.001)
    time.sleep(1)
    peak = max(peak, memory_kb(pid, "VmRSS"))
    print("unfinished", len(left), "grew", (peak - before) // 1024, "MB", flush=True)
    last = login(w, port, time.time() + 10)
    if last is None:
        print("no last login", flush=True)
        return
    last.sendall(packet(b"grew %d\0" % ((peak - before) // 1024)))
    time.sleep(0.5)
    last.close()
    for c in clients:
        c.close()
    print("closed", flush=True)


if __name__ == "__main__":
    main()
