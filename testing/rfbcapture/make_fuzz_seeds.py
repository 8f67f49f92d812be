#!/usr/bin/env python3
"""Turns the decoder fixtures into seeds of the decoder fuzz targets (viewer/core/fuzz/):
an options byte (1: the 8-bit format), the screen's width and height in one byte each, then the
server's updates. The copy-rectangle seed keeps only the update after the first, full one.

Usage: make_fuzz_seeds.py FIXTURE_FOLDER FUZZ_FOLDER
"""
import os
import struct
import sys

SEEDS = {
    "viewer_raw_decoder_fuzzer": ["raw8"],
    "viewer_copyrect_decoder_fuzzer": ["copyrect32"],
    "viewer_rre_decoder_fuzzer": ["rre8"],
    "viewer_hextile_decoder_fuzzer": ["hextile32", "hextile8"],
    "viewer_tight_decoder_fuzzer": ["tight32", "tight8", "tightjpeg32"],
    "viewer_zrle_decoder_fuzzer": ["zrle32", "zrle8"],
}


def load(path):
    data = open(path, "rb").read()
    pos = len(b"RFBCAPTURE 1\n")
    parts = []
    for _ in range(3):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        parts.append(data[pos + 4:pos + 4 + n])
        pos += 4 + n
    return parts


def skip_raw_update(server, bytes_per_pixel):
    """The offset after a first update made only of Raw rectangles (and cursor shapes)."""
    count = struct.unpack(">H", server[2:4])[0]
    pos = 4
    for _ in range(count):
        x, y, w, h, enc = struct.unpack(">HHHHi", server[pos:pos + 12])
        pos += 12
        if enc == 0:
            pos += w * h * bytes_per_pixel
        elif enc == -239:
            pos += w * h * bytes_per_pixel + h * ((w + 7) // 8)
        else:
            raise RuntimeError("the first update is not all Raw")
    return pos


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    fixtures, fuzz = sys.argv[1], sys.argv[2]
    for target, names in SEEDS.items():
        folder = os.path.join(fuzz, target + "_corpus")
        os.makedirs(folder, exist_ok=True)
        for name in names:
            server_init, client, server = load(os.path.join(fixtures, name + ".rfbcap"))
            width, height = struct.unpack(">HH", server_init[:4])
            eight_bit = 1 if client[:1] == b"\x00" and client[4] == 8 else 0
            if target == "viewer_copyrect_decoder_fuzzer":
                server = server[skip_raw_update(server, 1 if eight_bit else 4):]
            with open(os.path.join(folder, name), "wb") as f:
                f.write(bytes((eight_bit, width & 0xFF, height & 0xFF)) + server)
    return 0


if __name__ == "__main__":
    sys.exit(main())
