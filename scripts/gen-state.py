#!/usr/bin/env python3
"""Writes a state file of N CDP-enabled Ethernet interfaces (each with its status, link up,
forwarding model bridged) and, optionally, a script of one-interface changes and a copy of the
state in which one interface differs, for measuring start-up, steps and reloads at scale.

  scripts/gen-state.py N STATE.json [--script SCRIPT.json --steps K] [--one-changed OUT.json]
                       [--all-changed OUT.json]
"""
import argparse
import json
import random


def state(n, down=()):
    phys = {}
    for i in range(1, n + 1):
        mac = "02:00:%02x:%02x:%02x:%02x" % ((i >> 24) & 255, (i >> 16) & 255, (i >> 8) & 255, i & 255)
        phys["Ethernet%d" % i] = {"addr": mac, "linkStatus": "down" if i in down else "up",
                                  "forwardingModel": "bridged"}
    return {
        "bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
        "sys/net/status": {"hostname": "scale", "domainName": "lab.example"},
        "hardware/entmib": {"fixedSystem": {"softwareRev": "4.2.1-8"}},
        "ip/status": {"ipIntfStatus": {"Management1": "192.0.2.11"}},
        "interface/status/eth/phy/all": {"intfStatus": phys},
        "l2discovery/cdp/config": {"intfNames": {name: True for name in phys}},
    }


def script(n, steps, seed=1):
    # Within the first 60 s, before the periodic frames: each step flips one interface's link.
    rng = random.Random(seed)
    down = set()
    out = []
    for k in range(steps):
        i = rng.randint(1, n)
        link = "up" if i in down else "down"
        down.symmetric_difference_update({i})
        out.append({"at": round(1 + 50.0 * k / steps, 6),
                    "state": {"interface/status/eth/phy/all": {"intfStatus": {"Ethernet%d" % i: {"linkStatus": link}}}}})
    return out


def write(path, value):
    with open(path, "w") as f:
        json.dump(value, f, indent=1)
        f.write("\n")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("n", type=int)
    p.add_argument("state")
    p.add_argument("--script")
    p.add_argument("--steps", type=int, default=1000)
    p.add_argument("--one-changed", help="the state with the middle interface's link down")
    p.add_argument("--all-changed", help="the state with every link down")
    a = p.parse_args()
    write(a.state, state(a.n))
    if a.script:
        write(a.script, script(a.n, a.steps))
    if a.one_changed:
        write(a.one_changed, state(a.n, {a.n // 2 + 1}))
    if a.all_changed:
        write(a.all_changed, state(a.n, set(range(1, a.n + 1))))


if __name__ == "__main__":
    main()
