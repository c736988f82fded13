#!/usr/bin/env python3
"""A stand-in for cdpd that the measuring scripts cannot tell from it, made slow or silent on
purpose, so that a test can show their checks fail. It takes cdpd's arguments:
  --interfaces PATTERNS   kernel mode: one frame on each matching link that is up, at start
                          and whenever a link comes up;
  --state FILE            file mode: one frame at start on the device of every CDP-enabled
                          Ethernet interface, named as the interface;
and ignores the rest. Frames carry the Device-ID "standin" and the Port-ID.
Environment: STANDIN_START_DELAY, STANDIN_KERNEL_START_DELAY and STANDIN_EVENT_DELAY (seconds)
wait before the start frames (in either or only in kernel mode) and before each link-up's
frame; STANDIN_SILENT=start or events sends none of those.
"""
import fnmatch, json, os, select, signal, socket, struct, sys, time

IFF_UP, IFF_LOWER_UP = 1, 1 << 16
RTM_NEWLINK, RTM_GETLINK, NLMSG_DONE = 16, 18, 3
IFLA_ADDRESS, IFLA_IFNAME = 1, 3
silent = os.environ.get("STANDIN_SILENT", "")
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))


def frame(src, port):
    tlvs = b"".join(struct.pack(">HH", t, 4 + len(v)) + v for t, v in ((1, b"standin"), (3, port.encode())))
    payload = b"\xaa\xaa\x03\x00\x00\x0c\x20\x00" + struct.pack(">BBH", 2, 180, 0) + tlvs
    return bytes.fromhex("01000ccccccc") + src + struct.pack(">H", len(payload)) + payload


out = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)


def send(device, src, port):
    out.sendto(frame(src, port), (device, 0))


def links(data):
    """(index, name, flags, MAC) of each RTM_NEWLINK in a netlink buffer, and whether it ended a dump."""
    off, found, done = 0, [], False
    while off + 16 <= len(data):
        ln, typ = struct.unpack_from("IH", data, off)
        if ln < 16:
            break
        if typ == NLMSG_DONE:
            done = True
        elif typ == RTM_NEWLINK:
            _, _, _, index, flags, _ = struct.unpack_from("BBHiII", data, off + 16)
            name, mac, a = "", b"\0" * 6, off + 32
            while a + 4 <= off + ln:
                alen, atype = struct.unpack_from("HH", data, a)
                if alen < 4:
                    break
                value = data[a + 4:a + alen]
                if atype == IFLA_IFNAME:
                    name = value.rstrip(b"\0").decode()
                elif atype == IFLA_ADDRESS and len(value) == 6:
                    mac = value
                a += (alen + 3) & ~3
            found.append((index, name, flags, mac))
        off += (ln + 3) & ~3
    return found, done


def arg(name):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else None


def kernel_mode(patterns):
    nl = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, 0)
    nl.bind((0, 1))  # RTMGRP_LINK
    nl.send(struct.pack("IHHII", 32, RTM_GETLINK, 0x301, 1, 0) + struct.pack("BxHiII", 0, 0, 0, 0, 0))
    up, done = {}, False
    while not done:
        found, done = links(nl.recv(1 << 20))
        for index, name, flags, mac in found:
            up[name] = (flags & IFF_UP and flags & IFF_LOWER_UP) != 0, mac
    chosen = lambda n: any(fnmatch.fnmatch(n, p) for p in patterns)
    time.sleep(float(os.environ.get("STANDIN_START_DELAY", 0)) + float(os.environ.get("STANDIN_KERNEL_START_DELAY", 0)))
    if silent != "start":
        for name, (is_up, mac) in sorted(up.items()):
            if is_up and chosen(name):
                send(name, mac, name)
    delay = float(os.environ.get("STANDIN_EVENT_DELAY", 0))
    while True:
        select.select([nl], [], [])
        for index, name, flags, mac in links(nl.recv(1 << 20))[0]:
            now_up = (flags & IFF_UP and flags & IFF_LOWER_UP) != 0
            was_up = up.get(name, (False, mac))[0]
            up[name] = now_up, mac
            if now_up and not was_up and chosen(name) and silent != "events":
                time.sleep(delay)
                send(name, mac, name)


def file_mode(path):
    state = json.load(open(path))
    devices = state["interface/status/all"]["intfStatus"]
    phys = state["interface/status/eth/phy/all"]["intfStatus"]
    enabled = state["l2discovery/cdp/config"]["intfNames"]
    time.sleep(float(os.environ.get("STANDIN_START_DELAY", 0)))
    if silent != "start":
        for name, on in enabled.items():
            if on and name in devices:
                send(devices[name]["deviceName"], bytes.fromhex(phys[name]["addr"].replace(":", "")), name)
    while True:
        time.sleep(3600)


if arg("--state"):
    file_mode(arg("--state"))
else:
    kernel_mode((arg("--interfaces") or "*").split(","))
