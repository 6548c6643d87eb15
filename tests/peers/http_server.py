"""A local HTTP server for the HTTP client's tests, on 127.0.0.1 and a port the system picks
(printed as "port N"). With --tls (or as https_server.py) it serves HTTPS under a certificate made here by openssl for
127.0.0.1 (printed after the port as "cert PATH"), which no system bundle trusts.

  /echo          the request described in the body: verb, path, User-Agent, Content-Type,
                 Content-Length, X-Test, Injected and the body; two "X-Twice" headers
  /empty         200 with an empty body
  /file          a short text body
  /redirect      302 to /echo
  /slow          300 KB without Content-Length, in ten pieces 0.1 s apart; with "?gate" the last
                 five wait until /open has been asked (at most 15 s, then "slow: never opened")
  /open          an empty body; lets the held /slow?gate go on
  /hold?n=N&total=T  held open: when eight are held (or all T have come) the lowest N is
                 answered with "n=N late=L max=M" (L: it came after an answer had gone;
                 M: the most requests ever held at once)
  /broken        a status line without a code
  /huge          Content-Length 4294967296, a few bytes, then the connection closes
  /pic.png       a 3 x 2 PNG image, every pixel opaque red
  /drip          a body without Content-Length, two bytes every half second, never ending
  /flood?length=N  a body without end as fast as it goes, in 64 KB pieces; with length, first
                 a Content-Length of N
"""
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import struct
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

hold_lock = threading.Condition()
held = []
released = set()
hold_state = {"seen": 0, "max": 0, "answered": False}
slow_gate = threading.Event()


def release_held():
    """Under hold_lock: answer the lowest held requests while eight wait or all have come."""
    while held and (len(held) >= 8 or hold_state["seen"] >= hold_state.get("total", 1 << 30)):
        n = min(held)
        held.remove(n)
        released.add(n)
        hold_state["answered"] = True
    hold_lock.notify_all()


def png(width, height, rgba):
    """A PNG of one colour (8-bit RGBA, no filtering)."""
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        sys.stdout.write("%s %s\n" % (self.command, self.path))
        sys.stdout.flush()

    def reply(self, body, code=200, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        url = urlparse(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if url.path == "/echo":
            text = "%s %s ua=%s type=%s len=%s x=%s inj=%s body=%s" % (
                self.command, url.path, self.headers.get("User-Agent"), self.headers.get("Content-Type"),
                self.headers.get("Content-Length"), self.headers.get("X-Test"), self.headers.get("Injected"),
                body.decode("latin-1"))
            self.reply(text.encode("latin-1"), headers=[("X-Twice", "first"), ("X-Twice", "second")])
        elif url.path == "/empty":
            self.reply(b"")
        elif url.path == "/file":
            self.reply(b"file body\n")
        elif url.path == "/open":
            slow_gate.set()
            self.reply(b"")
        elif url.path == "/redirect":
            self.reply(b"moved", code=302, headers=[("Location", "/echo")])
        elif url.path == "/slow":
            self.send_response(200)
            self.end_headers()
            piece = b"s" * 30720
            for i in range(10):
                if i == 5 and url.query == "gate" and not slow_gate.wait(15):
                    sys.stdout.write("slow: never opened\n")
                    sys.stdout.flush()
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(0.1)
        elif url.path == "/hold":
            q = parse_qs(url.query)
            n = int(q["n"][0])
            with hold_lock:
                hold_state["total"] = int(q["total"][0])
                late = hold_state["answered"]
                held.append(n)
                hold_state["seen"] += 1
                hold_state["max"] = max(hold_state["max"], len(held))
                release_held()
                while n not in released:
                    hold_lock.wait()
                text = "n=%d late=%d max=%d" % (n, int(late), hold_state["max"])
            self.reply(text.encode("ascii"))
        elif url.path == "/broken":
            self.wfile.write(b"HTTP/1.1 abc\r\nX-What: no\r\n\r\nbroken body")
        elif url.path == "/pic.png":
            self.reply(png(3, 2, (255, 0, 0, 255)), headers=[("Content-Type", "image/png")])
        elif url.path in ("/drip", "/flood"):
            q = parse_qs(url.query)
            self.send_response(200)
            if "length" in q:
                self.send_header("Content-Length", q["length"][0])
            self.end_headers()
            piece, pause = (b"dd", 0.5) if url.path == "/drip" else (b"f" * 65536, 0)
            try:
                while True:
                    self.wfile.write(piece)
                    self.wfile.flush()
                    if pause:
                        time.sleep(pause)
            except OSError:
                pass  # the client gave up
        elif url.path == "/huge":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\npartial")
        else:
            self.reply(b"not here", code=404)

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any
    do_DELETE = handle_any


def main(tls=False):
    tls = tls or "--tls" in sys.argv
    # Ended by SIGTERM: leave through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    folder = tempfile.mkdtemp(prefix="tarvex-http-")
    try:
        if tls:
            cert = os.path.join(folder, "cert.pem")
            key = os.path.join(folder, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                            "-keyout", key, "-out", cert], check=True, capture_output=True)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            server.socket = context.wrap_socket(server.socket, server_side=True)
        print("port %d" % server.server_address[1])
        if tls:
            print("cert %s" % cert)
        sys.stdout.flush()
        server.serve_forever()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
