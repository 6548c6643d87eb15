"""What the test peers share: the handshake words file made from the player's header, exact
reads from a stream, and the framed protocol's packet header."""
import struct


def words(path):
    values = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            if name:
                values[name] = int(value, 0)
    return values


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return data
        data += chunk
    return data


def packet(payload):
    return struct.pack("<III", 0xDEADC0DE, 12, len(payload)) + payload
