#!/usr/bin/env python3
"""Sends frames toward the CDP sender, which must take none of them in.

Usage: inject.py SRC_MAC IFACE=PEER_MAC... ; per interface: a CDP frame to the CDP multicast
address, a broadcast and a unicast to the peer, each three times. Prints the count sent.
       inject.py --probe SRC_MAC IFACE... ; one broadcast per interface (is the capture on?).
"""
import socket
import struct
import sys

REPEAT = 3


def mac(text):
    return bytes(int(x, 16) for x in text.split(":"))


def cdp_frame(src):
    tlvs = b""
    for kind, value in ((1, b"intruder"), (3, b"Ethernet9"), (6, b"injected")):
        tlvs += struct.pack(">HH", kind, 4 + len(value)) + value
    cdp = bytes([2, 180, 0, 0]) + tlvs
    llc_snap = bytes([0xAA, 0xAA, 0x03, 0x00, 0x00, 0x0C, 0x20, 0x00])
    body = llc_snap + cdp
    return mac("01:00:0c:cc:cc:cc") + src + struct.pack(">H", len(body)) + body


def typed_frame(dst, src, ether_type):
    return dst + src + struct.pack(">H", ether_type) + bytes(range(46))


def send_all(iface, frames):
    with socket.socket(socket.AF_PACKET, socket.SOCK_RAW) as s:
        s.bind((iface, 0))
        for f in frames:
            s.send(f)
    return len(frames)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    if argv[1] == "--probe":
        src = mac(argv[2])
        for iface in argv[3:]:
            send_all(iface, [typed_frame(b"\xff" * 6, src, 0x88B5)])
        return
    src = mac(argv[1])
    sent = 0
    for arg in argv[2:]:
        iface, peer = arg.split("=")
        frames = [cdp_frame(src), typed_frame(b"\xff" * 6, src, 0x88B5), typed_frame(mac(peer), src, 0x0800)]
        sent += send_all(iface, frames * REPEAT)
    print(sent)


if __name__ == "__main__":
    main(sys.argv)
