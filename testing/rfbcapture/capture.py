#!/usr/bin/env python3
"""Captures what a real RFB server (TigerVNC's Xvnc) sends for each encoding, for the viewer's
decoder tests.

Starts Xvnc on a loopback port with a small screen, draws a known picture on it through libX11,
and for each capture opens a fresh RFB 3.8 connection (security type None), sends the requests,
records every server byte after ServerInit, changes the picture (a copied area and a filled one),
asks for an incremental update and records that too. The X screen's own pixels at the end are
kept beside the server's bytes.

Fixture file (all integers big-endian):
  "RFBCAPTURE 1\\n"
  u32 n, ServerInit (n bytes)
  u32 n, the client's messages after ClientInit (n bytes)
  u32 n, the server's messages after ServerInit (n bytes)
Every capture ends on the same picture, so the X screen's pixels at the end are written once, to
screen.rgb: 3 bytes a pixel (red, green, blue), rows top down.

Usage: capture.py OUTPUT_FOLDER   (needs Xvnc from tigervnc-standalone-server and libX11)
"""
import ctypes
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 128, 96
MAGIC = b"RFBCAPTURE 1\n"

FULL_COLOUR = struct.pack(">BBBBHHHBBBxxx", 32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
EIGHT_BIT = struct.pack(">BBBBHHHBBBxxx", 8, 8, 0, 1, 7, 7, 3, 0, 3, 6)

RAW, COPYRECT, RRE, HEXTILE, TIGHT, ZRLE = 0, 1, 2, 5, 7, 16
RICH_CURSOR = -239


def jpeg_quality(level):
    return level - 32


# name, pixel format (None: the server's own), encodings
CAPTURES = [
    ("raw32", None, [RAW]),
    ("raw8", EIGHT_BIT, [RAW]),
    ("copyrect32", None, [COPYRECT, RAW]),
    ("rre32", None, [RRE]),
    ("rre8", EIGHT_BIT, [RRE]),
    ("hextile32", None, [HEXTILE]),
    ("hextile8", EIGHT_BIT, [HEXTILE]),
    ("tight32", None, [TIGHT]),
    ("tight8", EIGHT_BIT, [TIGHT]),
    ("tightjpeg32", None, [TIGHT, jpeg_quality(8)]),
    ("zrle32", None, [ZRLE]),
    ("zrle8", EIGHT_BIT, [ZRLE]),
]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Draws on the root window of an X display through libX11."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XRootWindow.restype = ctypes.c_ulong
        x.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCreateGC.restype = ctypes.c_void_p
        x.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
        x.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
        x.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int,
                                     ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
        x.XCopyArea.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p,
                                ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                ctypes.c_int, ctypes.c_int]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                   ctypes.c_int]
        x.XDestroyImage = None
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open X display " + display)
        self.root = x.XRootWindow(self.dpy, 0)
        self.gc = x.XCreateGC(self.dpy, self.root, 0, None)

    def fill(self, colour, left, top, width, height):
        self.x.XSetForeground(self.dpy, self.gc, colour)
        self.x.XFillRectangle(self.dpy, self.root, self.gc, left, top, width, height)

    def copy(self, sx, sy, width, height, dx, dy):
        self.x.XCopyArea(self.dpy, self.root, self.root, self.gc, sx, sy, width, height, dx, dy)

    def sync(self):
        self.x.XSync(self.dpy, 0)

    def draw_base(self):
        """A desktop-like picture: flat areas, a bar, stripes and glyph-like marks in two
        colours, and a photo-like area of many colours."""
        self.fill(0x3A6EA5, 0, 0, WIDTH, HEIGHT)  # desktop background
        self.fill(0xD4D0C8, 0, HEIGHT - 12, WIDTH, 12)  # task bar
        self.fill(0xFFFFFF, 8, 8, 56, 40)  # a window
        self.fill(0x0A246A, 8, 8, 56, 6)  # its title bar
        for i in range(0, 48, 4):  # text-like marks
            self.fill(0x000000, 12 + i, 18 + (i % 3) * 6, 2, 4)
        for y in range(0, 32, 2):  # stripes
            self.fill(0xC0C0C0 if y % 4 else 0x808080, 70, 8 + y, 50, 1)
        for y in range(40):  # photo-like area: smooth colour with some noise
            for x in range(48):
                r = (x * 5 + y * 2) & 0xFF
                g = (y * 6 + ((x * 7 + y * 13) % 11)) & 0xFF
                b = (200 - x * 3 + ((x * y) % 17)) & 0xFF
                self.fill(r << 16 | g << 8 | b, 72 + x, 44 + y, 1, 1)
        self.x.XWarpPointer(self.dpy, 0, self.root, 0, 0, 0, 0, WIDTH - 1, HEIGHT - 1)
        self.sync()

    def change(self):
        self.copy(8, 8, 40, 24, 20, 50)  # overlapping copy: a CopyRect for clients that take it
        self.fill(0xFF8000, 100, 2, 20, 4)
        self.sync()

    def pixels(self):
        image = self.x.XGetImage(self.dpy, self.root, 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF, 2).contents
        if image.bits_per_pixel != 32:
            raise RuntimeError("expected a 32-bit screen")
        out = bytearray()
        for y in range(HEIGHT):
            row = y * image.bytes_per_line
            for x in range(WIDTH):
                p = row + 4 * x
                out += bytes((image.data[p + 2], image.data[p + 1], image.data[p]))
        return bytes(out)


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        piece = sock.recv(n - len(data))
        if not piece:
            raise RuntimeError("server closed the connection")
        data += piece
    return data


def recv_until_idle(sock, idle=0.4, limit=10.0):
    data = b""
    end = time.time() + limit
    while time.time() < end:
        ready, _, _ = select.select([sock], [], [], idle)
        if not ready:
            break
        piece = sock.recv(65536)
        if not piece:
            break
        data += piece
    return data


def update_request(incremental):
    return struct.pack(">BBHHHH", 3, 1 if incremental else 0, 0, 0, WIDTH, HEIGHT)


def capture(port, screen, pixel_format, encodings):
    screen.draw_base()
    time.sleep(0.2)
    sock = socket.create_connection(("127.0.0.1", port), timeout=5)
    try:
        if recv_exact(sock, 12) != b"RFB 003.008\n":
            raise RuntimeError("not an RFB 3.8 server")
        sock.sendall(b"RFB 003.008\n")
        count = recv_exact(sock, 1)[0]
        types = recv_exact(sock, count)
        if 1 not in types:
            raise RuntimeError("security type None not offered")
        sock.sendall(b"\x01")
        if struct.unpack(">I", recv_exact(sock, 4))[0] != 0:
            raise RuntimeError("security handshake failed")
        sock.sendall(b"\x01")  # shared
        head = recv_exact(sock, 24)
        name = recv_exact(sock, struct.unpack(">I", head[20:24])[0])
        server_init = head + name

        client = b""
        if pixel_format is not None:
            client += b"\x00\x00\x00\x00" + pixel_format
        codes = list(encodings) + [RICH_CURSOR]
        client += struct.pack(">BxH", 2, len(codes)) + b"".join(struct.pack(">i", c) for c in codes)
        client += update_request(False)
        sock.sendall(client)
        server = recv_until_idle(sock)

        screen.change()
        time.sleep(0.2)
        sock.sendall(update_request(True))
        client += update_request(True)
        server += recv_until_idle(sock)
        return server_init, client, server, screen.pixels()
    finally:
        sock.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="rfbcapture-")
    port = free_port()
    read_fd, write_fd = os.pipe()
    log = open(os.path.join(work, "xvnc.log"), "wb")
    server = subprocess.Popen(
        ["Xvnc", "-displayfd", str(write_fd), "-rfbport", str(port), "-interface", "127.0.0.1",
         "-localhost", "-SecurityTypes", "None", "-geometry", "%dx%d" % (WIDTH, HEIGHT), "-depth",
         "24", "-desktop", "capture", "-AlwaysShared", "-CompareFB", "0"],
        pass_fds=(write_fd,), stdout=log, stderr=log)
    os.close(write_fd)
    try:
        ready, _, _ = select.select([read_fd], [], [], 10)
        if not ready:
            raise RuntimeError("Xvnc did not start; see " + log.name)
        display = ":" + os.read(read_fd, 32).decode().strip()
        deadline = time.time() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        screen = Screen(display)
        final = None
        for name, pixel_format, encodings in CAPTURES:
            server_init, client, data, pixels = capture(port, screen, pixel_format, encodings)
            if final is not None and pixels != final:
                raise RuntimeError("the screen differs between captures")
            final = pixels
            path = os.path.join(out_dir, name + ".rfbcap")
            with open(path, "wb") as f:
                f.write(MAGIC)
                for part in (server_init, client, data):
                    f.write(struct.pack(">I", len(part)) + part)
            print("%-12s %7d server bytes -> %s" % (name, len(data), path))
        with open(os.path.join(out_dir, "screen.rgb"), "wb") as f:
            f.write(final)
    finally:
        server.terminate()
        server.wait(timeout=10)
        os.close(read_fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
