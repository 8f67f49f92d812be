#!/usr/bin/env python3
"""Writes the seed inputs of peer_message_fuzzer and udp_container_fuzzer: peer messages as they
travel (UTF-16LE items joined by NUL), a stream frame with a data tail, and for the container runs
of records (kind byte, 16-bit little-endian length, datagram) with ticks between them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def message(*items):
    return "\0".join(items).encode("utf-16-le")


MESSAGES = {
    "support_online": message("header:support_online", "state:1", "mobile:0", "seq:7"),
    "check": message("header:check", "state:1"),
    "check_reply": message("header:check", "reply:1", "state:3"),
    "order_new": message("header:order", "id:42", "action:new", "seq:8"),
    "order_ack": message("header:order", "reply:1", "seq:8"),
    "wait_service": message("header:wait_service", "support_id:f00000001", "contact_person:张三", "auto_connect:1"),
    "dispatched": message("header:wait_service", "target_unique_id:123456789", "proxy_unique_id:555555555",
                          "support_id:f00000001", "seq:9"),
    "ask_operate": message("header:ask_operate", "title:小李", "operate_type:1", "user_unique_id:123456789",
                           "socket_index:3", "support_socket_index:259", "datetime:2024-05-01 10:00:00", "seq:10"),
    "notify_client": message("header:notify_client", "sender_name:王", "title:t", "content:c", "datetime:d", "seq:11"),
    "bills": message("header:deal_bill", "user_uniqueId:123456789", "user_proxy_uniqueid:555555555"),
    "task_count": message("header:task_count", "seq:12"),
    "offline": message("header:support_offline"),
}


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def record(kind, data):
    return struct.pack("<BH", kind, len(data)) + data


def main():
    items = os.path.join(HERE, "peer_message_fuzzer_corpus")
    for name, data in MESSAGES.items():
        write(items, name, data)
    body = message("header:file", "name:a.txt", "data:") + b"\x00\xff\x01"
    write(items, "frame_with_data", struct.pack("<I", len(body)) + body)

    runs = os.path.join(HERE, "udp_container_fuzzer_corpus")
    tick = record(0x80, b"")
    # Agents are kinds 0 and 1, customers 2 and 3; 0x40 handles the queue at once, 0x04 adds a proxy.
    write(runs, "agent_session", record(0x40, MESSAGES["support_online"]) + record(0x40, MESSAGES["order_new"]) +
          record(0x40, MESSAGES["ask_operate"]) + tick + record(0x41, MESSAGES["check_reply"]) + tick * 3)
    write(runs, "customer_queue", record(0x42, MESSAGES["wait_service"]) + record(0x46, MESSAGES["notify_client"]) +
          record(0x40, MESSAGES["dispatched"]) + tick * 17 + record(0x43, MESSAGES["task_count"]))
    write(runs, "acks_and_offline", record(0x00, MESSAGES["order_ack"]) + record(0x40, MESSAGES["bills"]) +
          record(0x41, MESSAGES["offline"]) + tick + record(0x40, MESSAGES["check"]))


if __name__ == "__main__":
    main()
