#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets (run from fuzz/)."""
import os
import struct


def msg(tag, body=b""):
    return struct.pack("<HHH", 22222, 6 + len(body), tag) + body


def frame(m):
    return struct.pack(">i", len(m)) + m


def s(text):
    b = text.encode("ascii")
    return struct.pack("<H", len(b)) + b


def bytes_field(b):
    return struct.pack("<H", len(b)) + b


identify = msg(10000, s("KarvothCoop1"))
create = msg(10002, s("12345") + s("1.0") + s("Lobby") + struct.pack("<i", 4) + b"\x01")
join = msg(10003, s("12345") + s("1.0"))
game_all = msg(10006, struct.pack("<Hii", 0, 65000, 2) + bytes_field(bytes(range(70))))
game_one = msg(10006, struct.pack("<Hii", 0, 2, 4) + bytes_field(b"\x01\x02\x03"))
leave = msg(10007, struct.pack("<H", 0))
ask = msg(10008)
visible = msg(10009, struct.pack("<H", 0) + b"\x00")
mode = msg(10010, struct.pack("<H", 0) + s("Level2"))
open_ = msg(10011, struct.pack("<H", 0) + b"\x00")
pong = msg(50001)
requests = [identify, create, join, game_all, game_one, leave, ask, visible, mode, open_, pong]


def write(target, name, data):
    os.makedirs(os.path.join("corpus", target), exist_ok=True)
    with open(os.path.join("corpus", target, name), "wb") as f:
        f.write(data)


# Relay request parser: single messages (flag 1) and whole streams (flag 0).
for i, m in enumerate(requests):
    write("fuzz_relay_requests", f"message-{i:02d}", b"\x01" + m)
write("fuzz_relay_requests", "stream-session", b"\x00" + b"".join(frame(m) for m in requests))
write("fuzz_relay_requests", "stream-bad-length", b"\x02" + b"\x00\x00\x00\x00")

# Whole server: flags, then [connection][length][bytes] segments.
def segments(parts):
    out = b""
    for conn, data in parts:
        while data:
            chunk, data = data[:255], data[255:]
            out += bytes([conn, len(chunk)]) + chunk
    return out


write("fuzz_relay_server", "identify-create-join", b"\x01" + segments(
    [(0, frame(identify)), (1, frame(identify)), (0, frame(create)), (1, frame(join))]))
write("fuzz_relay_server", "room-traffic", b"\x0f" + segments(
    [(0, frame(game_all)), (1, frame(game_one)), (2, frame(mode)), (0, frame(ask)),
     (3, frame(visible)), (1, frame(open_)), (2, frame(leave)), (3, frame(pong))]))
write("fuzz_relay_server", "garbage-after-identify", b"\x05" + segments(
    [(0, b"\x00\x00\x4e\x21"), (1, frame(ask))]))
write("fuzz_relay_server", "before-identify", b"\x00" + segments([(0, frame(create) + frame(ask))]))

# Client reads: relay answers.
room_entered = msg(10003, s("12345") + s("1.0") + s("Lobby") + struct.pack("<i", 4) + b"\x01" +
                   struct.pack("<Hii", 0, 7, 2) + struct.pack("<ii", 7, 8))
room_list = msg(10008, struct.pack("<i", 2) +
                b"\x01\x01" + s("1.0") + s("Lobby") + s("12345") + struct.pack("<ii", 4, 1) +
                b"\x00\x01" + s("2.0") + s("Level1") + s("00042") + struct.pack("<ii", 4, 4))
payload = bytes([2, 1, 0, 0, 0, 4, 3, ord("B"), ord("o"), ord("b"), 5, 2, 0xD0, 0x96, 3, 0, 0, 0x80, 0x3F])
answers = [msg(10000), msg(10001), msg(10002), room_entered, msg(10004, struct.pack("<i", 9)),
           msg(10005, struct.pack("<i", 9)), msg(10006, struct.pack("<i", 3) + bytes_field(payload) +
                                                   struct.pack("<i", 7)), room_list, msg(50001)]
for i, m in enumerate(answers):
    write("fuzz_client_messages", f"message-{i:02d}", b"\x01" + m)
write("fuzz_client_messages", "stream-session", b"\x00" + b"".join(frame(m) for m in answers))
