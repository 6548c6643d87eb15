#!/usr/bin/env python3
"""A framed-protocol server peer for the socket tests, on 127.0.0.1 and a port the system picks.

Usage: framed_peer.py WORDS_FILE MODE
  greet: greets one client, checks its 16-byte hello, confirms, then prints every packet it reads
         as "packet <hex>" until the client closes.
  bye:   answers one client with "QV:BYE" and closes.
Prints "port N" first, and "hello ok" or "hello bad <hex>" after a hello. Every wait is bounded.
"""
import socket
import struct
import sys

from peerlib import words, read_exactly


def main():
    w = words(sys.argv[1])
    mode = sys.argv[2]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(20)
    print("port", listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    conn.settimeout(20)
    if mode == "bye":
        conn.sendall(b"QV:BYE")
        conn.close()
        return
    conn.sendall(b"QV:Pandim-Connect\0")
    hello = read_exactly(conn, 16)
    expected = struct.pack("<III", w["kHelloWord1"], w["kHelloWord2"], 16)
    if hello[:12] != expected:
        print("hello bad", hello.hex(), flush=True)
        return
    print("hello ok", flush=True)
    conn.sendall(struct.pack("<III", w["kConfirmWord1"], w["kConfirmWord2"], 12))
    while True:
        header = read_exactly(conn, 12)
        if len(header) < 12:
            break
        size = struct.unpack("<III", header)[2]
        print("packet", (header + read_exactly(conn, size)).hex(), flush=True)
    print("closed", flush=True)


if __name__ == "__main__":
    main()
