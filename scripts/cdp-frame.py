#!/usr/bin/env python3
"""Writes CDP frames byte by byte: into a pcap file at given times, or onto an interface.

Usage:
  cdp-frame.py [FIELDS] --pcap OUT --at T[,T...]     frames stamped T (event-loop seconds)
  cdp-frame.py [FIELDS] --send IFACE [--count N]     N frames on IFACE, one a second (root)
FIELDS: --hex FILE (the frame as hex bytes, '#' comments; checksum fixed unless --keep-checksum)
  or --device-id TEXT --port-id TEXT [--platform TEXT] [--software TEXT] [--capabilities N]
  [--native-vlan N] [--address A.B.C.D] [--ttl S] [--version 1|2] [--extra HEX]
  [--checksum cdp|rfc1071|wrong] (an odd last byte: CDP's rule or RFC 1071's; wrong: neither)
"""
import argparse
import socket
import struct
import sys
import time

CDP_MAC = bytes.fromhex("01000ccccccc")
LLC_SNAP = bytes.fromhex("aaaa0300000c2000")


def tlv(kind, value):
    return struct.pack(">HH", kind, 4 + len(value)) + value


def ones_sum(data, rule):
    total = 0
    for i in range(0, len(data) - 1, 2):
        total += data[i] << 8 | data[i + 1]
    if len(data) % 2:
        v = data[-1]
        total += v << 8 if rule == "rfc1071" else (v if v < 0x80 else 0xFF00 + v - 1)
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return total


def with_checksum(cdp, rule):
    cdp = bytearray(cdp)
    cdp[2:4] = b"\0\0"
    checksum = ~ones_sum(cdp, "rfc1071" if rule == "rfc1071" else "cdp") & 0xFFFF
    if rule == "wrong":
        checksum ^= 0x0101
    cdp[2:4] = struct.pack(">H", checksum)
    return bytes(cdp)


def frame_of(cdp, src):
    body = LLC_SNAP + cdp
    return CDP_MAC + src + struct.pack(">H", len(body)) + body


def built(a):
    tlvs = tlv(1, a.device_id.encode()) + tlv(3, a.port_id.encode())
    if a.address:
        address = bytes([1, 1, 0xCC]) + struct.pack(">H", 4) + socket.inet_aton(a.address)
        tlvs += tlv(2, struct.pack(">I", 1) + address)
    if a.capabilities is not None:
        tlvs += tlv(4, struct.pack(">I", a.capabilities))
    if a.software:
        tlvs += tlv(5, a.software.encode())
    if a.platform:
        tlvs += tlv(6, a.platform.encode())
    if a.native_vlan is not None:
        tlvs += tlv(0x0A, struct.pack(">H", a.native_vlan))
    tlvs += bytes.fromhex(a.extra)
    return with_checksum(bytes([a.version, a.ttl, 0, 0]) + tlvs, a.checksum)


def from_hex(path, keep):
    text = "".join(line.split("#")[0] for line in open(path))
    frame = bytes.fromhex("".join(text.split()))
    if keep:
        return frame
    return frame[:22] + with_checksum(frame[22:], "cdp")


def write_pcap(path, frame, times):
    with open(path, "wb") as out:
        out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for t in times:
            sec = int(t)
            out.write(struct.pack("<IIII", sec, int(round((t - sec) * 1e6)), len(frame), len(frame)))
            out.write(frame)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--hex")
    p.add_argument("--keep-checksum", action="store_true")
    p.add_argument("--device-id", default="switch1")
    p.add_argument("--port-id", default="GigabitEthernet1/0/1")
    p.add_argument("--platform", default="")
    p.add_argument("--software", default="")
    p.add_argument("--capabilities", type=lambda s: int(s, 0))
    p.add_argument("--native-vlan", type=int)
    p.add_argument("--address", default="")
    p.add_argument("--ttl", type=int, default=180)
    p.add_argument("--version", type=int, default=2)
    p.add_argument("--extra", default="", help="more TLVs, as hex")
    p.add_argument("--checksum", choices=["cdp", "rfc1071", "wrong"], default="cdp")
    p.add_argument("--source", default="02:00:00:00:cd:01")
    p.add_argument("--pcap")
    p.add_argument("--at", default="0")
    p.add_argument("--send")
    p.add_argument("--count", type=int, default=1)
    a = p.parse_args()
    if a.hex:
        frame = from_hex(a.hex, a.keep_checksum)
    else:
        frame = frame_of(built(a), bytes(int(x, 16) for x in a.source.split(":")))
    if a.pcap:
        write_pcap(a.pcap, frame, [float(t) for t in a.at.split(",")])
    if a.send:
        s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
        s.bind((a.send, 0))
        for i in range(a.count):
            if i:
                time.sleep(1)
            s.send(frame)
    if not a.pcap and not a.send:
        sys.stdout.write(frame.hex() + "\n")


if __name__ == "__main__":
    main()
