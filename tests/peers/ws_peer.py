#!/usr/bin/env python3
"""WebSocket peers for the socket tests (Debian's python3-websockets), on 127.0.0.1.

Usage: ws_peer.py WORDS_FILE MODE [PORT]
  client PORT:   connects to a raw WebSocket server on PORT; sends "whole", then one message as a
                 first frame and two continuation frames ("ab" "cd" "ef"), then "before", a ping
                 "pp" and "after"; prints "pong" when the ping is answered, then every message it
                 receives as "recv <length>" until it has three, then closes with code 1000 and
                 prints "closed".
  echo-server:   serves one client: sends every message back until the client goes ("closed").
  framed-server: serves one client: greets it in a binary frame, checks its hello, confirms, then
                 prints every packet as "packet <hex>" until the client goes ("closed") or sends
                 something the library refuses ("refused <code>").
Prints "port N" first (the server's port, or the client's target). Every wait is bounded.
"""
import asyncio
import struct
import sys

import websockets

from peerlib import words


def say(*parts):
    print(*parts, flush=True)


async def client(port):
    say("port", port)
    async with websockets.connect(f"ws://127.0.0.1:{port}/", compression=None, close_timeout=1,
                                  open_timeout=10) as ws:
        await ws.send(b"whole")
        await ws.send(iter([b"ab", b"cd", b"ef"]))
        await ws.send(b"before")
        pong = await ws.ping(b"pp")
        await ws.send(b"after")
        await asyncio.wait_for(pong, 10)
        say("pong")
        for _ in range(3):
            message = await asyncio.wait_for(ws.recv(), 10)
            say("recv", len(message))
        await ws.close(1000)
    say("closed")


async def framed_server(w):
    done = asyncio.get_running_loop().create_future()

    async def serve(ws, path=None):
        try:
            await ws.send(b"QV:Pandim-Connect\0")
            hello = await asyncio.wait_for(ws.recv(), 10)
            if hello[:12] != struct.pack("<III", w["kHelloWord1"], w["kHelloWord2"], 16):
                say("hello bad", bytes(hello).hex())
                return
            say("hello ok")
            await ws.send(struct.pack("<III", w["kConfirmWord1"], w["kConfirmWord2"], 12))
            while True:
                message = await asyncio.wait_for(ws.recv(), 20)
                say("packet", bytes(message).hex())
        except websockets.ConnectionClosed as e:
            if e.rcvd is None and e.sent is not None and e.sent.code != 1000:
                say("refused", e.sent.code)
            else:
                say("closed")
        finally:
            if not done.done():
                done.set_result(None)

    async with websockets.serve(serve, "127.0.0.1", 0, compression=None) as server:
        say("port", server.sockets[0].getsockname()[1])
        await asyncio.wait_for(done, 30)


async def echo_server():
    done = asyncio.get_running_loop().create_future()

    async def serve(ws, path=None):
        try:
            async for message in ws:
                await ws.send(message)
        except websockets.ConnectionClosed:
            pass
        finally:
            say("closed")
            if not done.done():
                done.set_result(None)

    async with websockets.serve(serve, "127.0.0.1", 0, compression=None) as server:
        say("port", server.sockets[0].getsockname()[1])
        await asyncio.wait_for(done, 30)


def main():
    w = words(sys.argv[1])
    mode = sys.argv[2]
    if mode == "client":
        asyncio.run(client(int(sys.argv[3])))
    elif mode == "echo-server":
        asyncio.run(echo_server())
    elif mode == "framed-server":
        asyncio.run(framed_server(w))


if __name__ == "__main__":
    main()
