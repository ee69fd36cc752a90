#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that delays every byte by a fixed time each way, as a link with
that one-way delay would, and counts the round trips each connection takes.

    delay_proxy.py LISTEN_PORT TARGET_PORT ONE_WAY_MS

Bytes keep their order in each direction. The connection to the target is opened one round
trip after the client's (the handshake over the link). A round trip is counted for the
handshake and each time the client sends after it has been sent something: the turns a
program waits for. When a connection ends, one line goes to standard output:
    round_trips=N up=BYTES down=BYTES
"""
import asyncio
import sys


class Link:
    def __init__(self, delay):
        self.delay = delay
        self.round_trips = 1  # the handshake
        self.last_from_client = True
        self.up = self.down = 0

    async def carry(self, reader, writer, from_client):
        loop = asyncio.get_running_loop()
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, data = await queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    break
                writer.write(data)
                await writer.drain()
            if writer.can_write_eof():
                writer.write_eof()

        sender = asyncio.create_task(deliver())
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                if from_client:
                    self.up += len(data)
                    if not self.last_from_client:
                        self.round_trips += 1
                else:
                    self.down += len(data)
                self.last_from_client = from_client
                queue.put_nowait((loop.time() + self.delay, data))
        except ConnectionError:
            pass
        queue.put_nowait((loop.time() + self.delay, None))
        try:
            await sender
        except ConnectionError:
            pass


async def serve(client_reader, client_writer, target_port, delay):
    link = Link(delay)
    await asyncio.sleep(2 * delay)
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(link.carry(client_reader, server_writer, True),
                         link.carry(server_reader, client_writer, False))
    for w in (client_writer, server_writer):
        w.close()
    print(f"round_trips={link.round_trips} up={link.up} down={link.down}", flush=True)


async def main():
    listen_port, target_port, one_way_ms = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    server = await asyncio.start_server(
        lambda r, w: serve(r, w, target_port, one_way_ms / 1000), "127.0.0.1", listen_port)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
