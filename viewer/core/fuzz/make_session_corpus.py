#!/usr/bin/env python3
# Writes the seeds of viewer_session_fuzzer and viewer_recording_fuzzer: what a server sends after
# the fixed handshake.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def server_init(width, height, name=b"desk", bpp=32, depth=24, shifts=(16, 8, 0)):
    maxes = (255, 255, 255) if bpp > 8 else (7, 7, 3)
    return (struct.pack(">HHBBBBHHHBBB3x", width, height, bpp, depth, 0, 1, *maxes, *shifts)
            + struct.pack(">I", len(name)) + name + struct.pack(">HHHH", 0, 0, 0, 0))


def update(*rects):
    return struct.pack(">BxH", 0, len(rects)) + b"".join(rects)


def rect(x, y, w, h, encoding, body=b""):
    return struct.pack(">HHHHi", x, y, w, h, encoding) + body


def pixels(n, bpp=4, value=0x00336699):
    return struct.pack("<I", value)[:bpp] * n


seeds = {
    "raw_and_messages": server_init(16, 8)
    + update(rect(0, 0, 2, 2, 0, pixels(4)), rect(4, 0, 2, 2, 1, struct.pack(">HH", 0, 0)))
    + bytes([2])
    + struct.pack(">B3xI", 3, 5) + b"hello"
    + struct.pack(">BxHH", 1, 0, 1) + b"\0" * 6,
    "rre_hextile": server_init(32, 16)
    + update(rect(0, 0, 8, 8, 2, struct.pack(">I", 1) + pixels(1) + pixels(1, value=0xFF) + struct.pack(">HHHH", 1, 1, 2, 2)),
             rect(16, 0, 16, 16, 5, bytes([1]) + pixels(256))),
    "pseudo": server_init(16, 16)
    + update(rect(1, 1, 2, 2, -239, pixels(4) + bytes([0xC0, 0xC0])),
             rect(5, 5, 0, 0, -232),
             rect(0, 0, 24, 20, -223),
             rect(0, 0, 0, 0, -224))
    + update(rect(0, 0, 24, 20, 0, pixels(480))),
    "eight_bit": server_init(8, 4, name=b"", bpp=8, depth=8, shifts=(0, 3, 6))
    + update(rect(0, 0, 8, 4, 0, bytes(range(32)))),
}

for target in ("viewer_session_fuzzer", "viewer_recording_fuzzer"):
    folder = os.path.join(here, target + "_corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
