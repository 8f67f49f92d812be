#!/usr/bin/env python3
"""Writes the seed inputs of transfer_frame_fuzzer: runs of chat-stream frames (32-bit
little-endian count, UTF-16LE items joined by NUL, an optional data tail) as a customer's program
sends them: offers and data of a file and of a folder, and data requests for the container's own
file (id 1) and folder (id 2)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(*items, data=None):
    body = "\0".join(items).encode("utf-16-le")
    if data is not None:
        body += "\0data:".encode("utf-16-le") + data
    return struct.pack("<I", len(body)) + body


SEEDS = {
    "file": frame("header:trans_file?", "id:7", "file_name:a.txt", "source_file:a.txt", "file_size:5")
    + frame("header:send_file_data", "id:7", "position:0", "data_length:3", data=b"abc")
    + frame("header:send_file_data", "id:7", "position:3", "data_length:2", data=b"de"),
    "folder": frame("header:trans_folder?", "id:8", "file_name:dir\\", "source_file:dir\\", "file_size:4")
    + frame("header:send_file_data", "id:8", "position:0", "file_count:3", "f0:", "f1:sub\\", "f2:sub\\x.bin",
            "p2:0", "s2:4", "e2:1", "f3:e.txt", "data_length:4", data=b"wxyz"),
    "cancel": frame("header:trans_folder?", "id:9", "file_name:c\\", "file_size:10")
    + frame("header:send_file_data", "id:9", "position:0", "file_count:2", "f0:", "f1:k.txt", "p1:0", "s1:2",
            "data_length:2", data=b"kk")
    + frame("header:cancel_send_file", "id:9"),
    "requests": frame("header:receive_file_data", "id:1", "position:0")
    + frame("header:receive_file_data", "id:1", "position:1024")
    + frame("header:receive_file_data", "id:2", "position:0", "exist_count:2", "f0:", "s0:0", "f1:a.txt",
            "s1:1000")
    + frame("header:receive_file_data", "id:2", "position:1000")
    + frame("header:receive_file_ok", "id:1"),
}

if __name__ == "__main__":
    folder = os.path.join(HERE, "transfer_frame_fuzzer_corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
