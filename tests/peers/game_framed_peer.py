#!/usr/bin/env python3
"""The peer of the networking game test: a framed-protocol client of the game's server.

Usage: game_framed_peer.py WORDS_FILE

Picks a free port and prints "port N" (the game opens its server there), connects (retrying
while the game starts), answers the greeting with the hello, reads the confirm, sends the packet
"hello game" (with its zero) and reads the echo; then sends "echo ok" or "echo bad <hex>" and
closes. Every wait is bounded.
"""
import socket
import struct
import sys
import time

from peerlib import words, read_exactly, packet


def main():
    w = words(sys.argv[1])
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    print("port", port, flush=True)
    deadline = time.time() + 30
    while True:
        try:
            conn = socket.create_connection(("127.0.0.1", port), timeout=20)
            break
        except OSError:
            if time.time() > deadline:
                print("no server", flush=True)
                return
            time.sleep(0.1)
    greeting = read_exactly(conn, 18)
    if greeting != b"QV:Pandim-Connect\0":
        print("bad greeting", greeting.hex(), flush=True)
        return
    conn.sendall(struct.pack("<IIII", w["kHelloWord1"], w["kHelloWord2"], 16, 0))
    if read_exactly(conn, 12) != struct.pack("<III", w["kConfirmWord1"], w["kConfirmWord2"], 12):
        print("bad confirm", flush=True)
        return
    sent = packet(b"hello game\0")
    conn.sendall(sent)
    echo = read_exactly(conn, len(sent))
    print("echo", echo.hex(), flush=True)
    conn.sendall(packet(b"echo ok\0" if echo == sent else b"echo bad " + echo.hex().encode() + b"\0"))
    time.sleep(0.2)
    conn.close()
    print("closed", flush=True)


if __name__ == "__main__":
    main()
