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

# Stored settings: a saved file as the store writes it, hand edits at the
# edges of its types, and files it must set aside.
settings = {
    "saved": b'{\n  "GameId": "00042",\n  "MasterVolume": 0.75,\n  "Nickname": "Player04217",\n'
             b'  "OpenedLevel": 3\n}\n',
    "edges": b'{"Max": 2147483647, "Min": -2147483648, "Big": 5000000000, "Far": 1e39,'
             b' "Tiny": 1e-50, "Neg": -0.0, "Text": "caf\\u00e9 \\"q\\"", "List": [1, 2],'
             b' "On": true, "None": null, "Obj": {"a": 1}, "OpenedLevel": 1, "OpenedLevel": 2}',
    "utf8": '{"Nickname": "Жук", "ServerListStr": "{\\"a\\": 1}"}'.encode("utf-8"),
    "truncated": b'{"OpenedLevel": 3',
    "not-object": b"[1, 2, 3]",
    "empty": b"",
}
for name, data in settings.items():
    write("fuzz_settings_store", name, data)

# Level maps: map, a NUL byte, then the sidecar; the shipped levels first.
levels = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "levels")
for name in sorted(os.listdir(levels)):
    if not name.endswith(".map"):
        continue
    base = name[:-4]
    with open(os.path.join(levels, name), "rb") as f:
        data = f.read()
    side = os.path.join(levels, base + ".side")
    if os.path.exists(side):
        with open(side, "rb") as f:
            data += b"\0" + f.read()
    write("fuzz_level_map", base, data)
room = (b"#########\n#S.f.k.W#\n#.M.p.xw#\n#.L.X.z.#\n##T#E##t#\n#.n.b.o.#\n#.c.l.dp#\n"
        b"#########\n")
write("fuzz_level_map", "every-kind", room + b"\0cell = 3\nwall_height = 5\n2:6 key=1\n"
      b"3:3 type=2 points=3:5,7:8 walk=1.5 run=4 see=1 breath=2 find=3\n4:3 flicker=1\n"
      b"4:5 target=3:7\n5:3 key=1\n5:5 key=2\n2:8 out=3:8\n6:3 img=2\n")
write("fuzz_level_map", "bad-sidecar", room + b"\0\xef\xbb\xbf2:6 key=1 key=1 ; twice\r\n")

# WebSocket door: upgrade requests (flag bit 0 set) and frame streams (bit 0
# clear; bit 1 decodes as a client would; the higher bits set the chunking).
ws_key = b"dGhlIHNhbXBsZSBub25jZQ=="
ws_request = (b"GET /relay HTTP/1.1\r\nHost: 127.0.0.1:2022\r\nConnection: keep-alive, Upgrade\r\n"
              b"Upgrade: websocket\r\nOrigin: http://127.0.0.1:8080\r\nSec-WebSocket-Version: 13\r\n"
              b"Sec-WebSocket-Key: " + ws_key + b"\r\n\r\n")
write("fuzz_ws_framing", "request-browser", b"\x01" + ws_request)
write("fuzz_ws_framing", "request-in-pieces", b"\x05" + ws_request.replace(b"13", b"8"))
write("fuzz_ws_framing", "request-list-origin", b"\x09" + ws_request.replace(
    b"http://127.0.0.1:8080", b"https://play.example"))


def ws_frame(op, body, fin=True, key=b"\x37\xfa\x21\x3d"):
    head = bytes([(0x80 if fin else 0) | op])
    mask = 0x80 if key else 0
    if len(body) < 126:
        head += bytes([mask | len(body)])
    elif len(body) < 65536:
        head += bytes([mask | 126]) + struct.pack(">H", len(body))
    else:
        head += bytes([mask | 127]) + struct.pack(">Q", len(body))
    if not key:
        return head + body
    return head + key + bytes(b ^ key[i % 4] for i, b in enumerate(body))


relay_frames = [frame(m) for m in (identify, create, game_all)]
write("fuzz_ws_framing", "frames-session", b"\x00" + b"".join(ws_frame(2, f) for f in relay_frames))
write("fuzz_ws_framing", "frames-fragmented", b"\x04" + ws_frame(2, relay_frames[2][:30], fin=False) +
      ws_frame(9, b"ping") + ws_frame(0, relay_frames[2][30:60], fin=False) + ws_frame(10, b"") +
      ws_frame(0, relay_frames[2][60:]) + ws_frame(8, struct.pack(">H", 1000) + b"bye"))
write("fuzz_ws_framing", "frames-bad", b"\x08" + ws_frame(1, b"text") + ws_frame(2, b"x" * 300, key=b""))
write("fuzz_ws_framing", "frames-from-server", b"\x02" + b"".join(ws_frame(2, f, key=b"") for f in relay_frames))

# The door's framing end to end (flag bits 0 and 1 set): the request, then frames.
write("fuzz_ws_framing", "connection-session", b"\x03" + ws_request + b"".join(ws_frame(2, f) for f in relay_frames)
      + ws_frame(9, b"p") + ws_frame(8, struct.pack(">H", 1000)))
write("fuzz_ws_framing", "connection-refused", b"\x07" + ws_request.replace(b"GET", b"PUT"))

# The fleet directory's records: room name, room value, then node hash fields
# (name, value, ...), NUL-separated.
room_value = b'{"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":1,"max":4}'
write("fuzz_directory_records", "room-and-node", b"12345\0" + room_value +
      b"\0address\0eu-1.example.net:2021\0load\x003\0capacity\x00100\0rev\0abc-1")
write("fuzz_directory_records", "room-bad-json", b'12345\0{"version":"1.0","mode":')
write("fuzz_directory_records", "node-v6", b"x\0{}\0address\0[2001:db8::1]:2021\0load\x000\0capacity\x001")
write("fuzz_directory_records", "redis-url", b"redis://10.0.0.5:6379/2\0redis://[::1]\0")
