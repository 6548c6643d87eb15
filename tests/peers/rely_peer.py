#!/usr/bin/env python3
"""A reliable-UDP peer for the socket tests, on 127.0.0.1 and a port the system picks.

Usage: rely_peer.py WORDS_FILE MODE PORT
  send: to the socket on PORT sends reliable datagram 7 ("hello") twice, datagram 8 with a wrong
        checksum, and a datagram of type 5; then waits (at most 5 s) for an acknowledgement list
        and prints "acks <numbers>" and "from-port <port>" (the port it came from).
Prints "port N" first. The checksum is the complement of zlib's CRC-32 of the datagram after its
first four bytes.
"""
import socket
import struct
import sys
import zlib


def datagram(kind, sequence, payload, damage=False):
    body = struct.pack("<B3xI", kind, sequence) + payload
    checksum = ~zlib.crc32(body) & 0xFFFFFFFF
    if damage:
        checksum ^= 1
    return struct.pack("<I", checksum) + body


def main():
    target = ("127.0.0.1", int(sys.argv[3]))
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(5)
    print("port", s.getsockname()[1], flush=True)
    s.sendto(datagram(1, 7, b"hello"), target)
    s.sendto(datagram(1, 7, b"hello"), target)
    s.sendto(datagram(1, 8, b"damaged", damage=True), target)
    s.sendto(datagram(5, 9, b"odd"), target)
    try:
        while True:
            data, sender = s.recvfrom(65536)
            checksum, kind, sequence = struct.unpack("<IB3xI", data[:12])
            if kind != 2 or checksum != ~zlib.crc32(data[4:]) & 0xFFFFFFFF:
                continue
            numbers = struct.unpack("<%dI" % ((len(data) - 12) // 4), data[12:])
            print("acks", " ".join(str(n) for n in numbers), flush=True)
            print("from-port", sender[1], flush=True)
            return
    except socket.timeout:
        print("no acks", flush=True)


if __name__ == "__main__":
    main()
