#!/usr/bin/env python3
"""cdpd as the switch grows, end to end: start-up to every first frame and stop (virtual time, --pcap),
one scripted change, a one-interface and a whole-file reload, peak memory, steady pcap sending; the
host's own share of a reload and the frame build from cdp_bench. Prints one table (markdown) and
writes it, its figures (TSV) and a log-log plot of start-up and per-change cost against N to OUT.

  scripts/bench-scale.py [--bin build/bin] [--out bench/scale] [--sizes 1000 10000 100000]
                         [--steps 100000] [--repeat 3]

Times are wall seconds except where CPU is said: the machine is shared, so the per-change figures
are CPU time (user + sys) of whole runs, the difference of a run with K changes (K large enough to stand out of a start-up's noise) and one without,
divided by K. Each figure is the median of --repeat runs.
"""
import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import json

here = os.path.dirname(os.path.abspath(__file__))


def gen(n, work, steps):
    base = os.path.join(work, "s%d.json" % n)
    subprocess.run([os.path.join(here, "gen-state.py"), str(n), base, "--script", base + ".script",
                    "--steps", str(steps), "--one-changed", base + ".one", "--all-changed", base + ".all"], check=True)
    return base


def run(cdpd, args, watch_pcap=None, want_size=None):
    """Runs cdpd to its end: (wall s, CPU s, peak RSS KiB, wall s until the pcap reached want_size)."""
    t0 = time.monotonic()
    p = subprocess.Popen([cdpd] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    first = None
    if watch_pcap and want_size:
        while p.poll() is None:
            try:
                if os.stat(watch_pcap).st_size >= want_size:
                    first = time.monotonic() - t0
                    break
            except FileNotFoundError:
                pass
            time.sleep(0.0005)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
    err = p.stderr.read().decode()
    if status != 0:
        sys.exit("cdpd %s failed: %s" % (" ".join(args), err))
    if first is None and want_size:
        first = wall
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss, first


def med(xs):
    return statistics.median(xs)


def startup(cdpd, state, pcap, repeat):
    run(cdpd, ["--state", state, "--pcap", pcap, "--virtual-time", "0"])
    size = os.stat(pcap).st_size
    rows = []
    for _ in range(repeat):
        os.unlink(pcap)
        wall, cpu, rss, first = run(cdpd, ["--state", state, "--pcap", pcap, "--virtual-time", "0"], pcap, size)
        rows.append((first, wall - first, cpu, rss))
    return {"startup_s": med(r[0] for r in rows), "stop_s": med(r[1] for r in rows),
            "startup_cpu_s": med(r[2] for r in rows), "rss_kib": med(r[3] for r in rows)}


def step(cdpd, state, pcap, steps, repeat):
    plain, scripted = [], []
    for _ in range(repeat):
        plain.append(run(cdpd, ["--state", state, "--pcap", pcap, "--virtual-time", "52"])[1])
        scripted.append(run(cdpd, ["--state", state, "--script", state + ".script", "--pcap", pcap,
                                   "--virtual-time", "52"])[1])
    return {"step_us": max(0.0, (med(scripted) - med(plain)) / steps * 1e6)}


def reloads(cdpd, state, work, repeat):
    """Real time: the file watch reloads a replaced file; the time is from the rename to cdpd's word."""
    live = os.path.join(work, "live.json")
    pcap = os.path.join(work, "live.pcap")
    one, every = [], []
    for _ in range(repeat):
        with open(state) as f:
            base_text = f.read()
        with open(live, "w") as f:
            f.write(base_text)
        p = subprocess.Popen([cdpd, "--state", live, "--pcap", pcap], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
        time.sleep(0.2)
        wait_quiet(p)

        def reload_to(path):
            tmp = live + ".new"
            with open(path) as src, open(tmp, "w") as dst:
                dst.write(src.read())
            t0 = time.monotonic()
            os.replace(tmp, live)
            while True:
                line = p.stderr.readline()
                if "reloaded" in line:
                    return time.monotonic() - t0
                if not line or "ignored" in line:
                    sys.exit("cdpd did not reload: " + line)

        one.append(reload_to(state + ".one"))
        every.append(reload_to(state + ".all"))
        p.send_signal(signal.SIGTERM)
        p.wait()
    return {"reload1_s": med(one), "reloadall_s": med(every)}


def wait_quiet(p):
    """Waits until cdpd has done its start-up: its CPU time stops growing."""
    last = -1
    while True:
        with open("/proc/%d/stat" % p.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu = int(fields[11]) + int(fields[12])
        if cpu == last:
            return
        last = cpu
        time.sleep(0.3)


def steady(cdpd, work, repeat):
    state = gen(1000, work, 10)
    pcap = os.path.join(work, "steady.pcap")
    base, full = [], []
    for _ in range(repeat):
        base.append(run(cdpd, ["--state", state, "--pcap", pcap, "--virtual-time", "0"])[1])
        first = pcap_frames(pcap)
        full.append(run(cdpd, ["--state", state, "--pcap", pcap, "--virtual-time", "60000"])[1])
    frames = pcap_frames(pcap)
    os.unlink(pcap)
    assert frames > first * 1000, "steady run sent too few frames"
    return {"steady_us": (med(full) - med(base)) / (frames - first) * 1e6, "steady_frames": frames}


def pcap_frames(path):
    """Counts the records of a pcap file (every frame cdpd wrote)."""
    count = 0
    with open(path, "rb") as f:
        f.read(24)
        while True:
            header = f.read(16)
            if len(header) < 16:
                return count
            f.seek(int.from_bytes(header[8:12], "little"), os.SEEK_CUR)
            count += 1


def bench(binary, sizes, repeat):
    """cdp_bench figures (CPU time): the host's reload breakdown per N, the frame build."""
    sizes_re = "|".join(str(n) for n in sizes)
    out = subprocess.run([os.path.join(binary, "cdp_bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=%d" % repeat, "--benchmark_report_aggregates_only=true",
                          "--benchmark_filter=BM_(LoadFile|ReloadOneInterface|ReloadOneInterfaceApply|"
                          "ReloadEveryInterface|ScriptStep)/(%s)$|BM_BuildFrame_TracesOff" % sizes_re],
                         check=True, capture_output=True, text=True).stdout
    res = {}
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        res[b["run_name"]] = b["cpu_time"] * scale[b["time_unit"]]
    return res


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument("--bin", default="build/bin")
    a.add_argument("--out", default="bench/scale")
    a.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000, 100000])
    a.add_argument("--steps", type=int, default=100000)
    a.add_argument("--repeat", type=int, default=3)
    o = a.parse_args()
    cdpd = os.path.join(o.bin, "cdpd")
    os.makedirs(o.out, exist_ok=True)
    load = os.getloadavg()
    rows = {}
    with tempfile.TemporaryDirectory() as work:
        for n in o.sizes:
            state = gen(n, work, o.steps)
            pcap = os.path.join(work, "o.pcap")
            r = startup(cdpd, state, pcap, o.repeat)
            r.update(step(cdpd, state, pcap, o.steps, o.repeat))
            r.update(reloads(cdpd, state, work, o.repeat))
            rows[n] = r
            print("N=%d done: %s" % (n, r), file=sys.stderr)
        st = steady(cdpd, work, o.repeat)
    cb = bench(o.bin, o.sizes, o.repeat)
    load_after = os.getloadavg()

    def c(name, n):
        return cb.get("%s/%d" % (name, n))

    lines = ["| N | start-up to every first frame | stop | peak RSS | per interface | script step (CPU) "
             "| reload 1 intf | of which read+parse+check | diff+apply | reload all |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    tsv = ["N\tstartup_s\tstop_s\trss_kib\tstep_us\treload1_s\treload1_apply_s\treloadall_s\t"
           "host_step_us\thost_reload1_s\thost_reloadall_s\thost_load_s"]
    for n in o.sizes:
        r = rows[n]
        apply = c("BM_ReloadOneInterfaceApply", n)
        loadf = c("BM_LoadFile", n)
        lines.append("| %d | %.3f s | %.3f s | %.1f MiB | %.2f KiB | %.1f µs | %.1f ms | %s | %s | %.0f ms |" % (
            n, r["startup_s"], r["stop_s"], r["rss_kib"] / 1024, r["rss_kib"] / n, r["step_us"],
            r["reload1_s"] * 1e3, "%.1f ms" % (loadf * 1e3) if loadf else "-",
            "%.2f ms" % (apply * 1e3) if apply else "-", r["reloadall_s"] * 1e3))
        tsv.append("\t".join(str(x) for x in [
            n, r["startup_s"], r["stop_s"], r["rss_kib"], r["step_us"], r["reload1_s"], apply or "",
            r["reloadall_s"], (c("BM_ScriptStep", n) or 0) * 1e6, c("BM_ReloadOneInterface", n) or "",
            c("BM_ReloadEveryInterface", n) or "", c("BM_LoadFile", n) or ""]))
    if len(o.sizes) > 1:
        lo, hi = o.sizes[0], o.sizes[-1]
        marginal = (rows[hi]["rss_kib"] - rows[lo]["rss_kib"]) / (hi - lo)
        lines.append("")
        lines.append("Memory beyond the fixed part, %d to %d interfaces: %.2f KiB per interface." % (lo, hi, marginal))
    lines.append("Steady pcap sending, 1,000 interfaces, %d frames in virtual time: %.2f µs per frame (CPU)." % (
        st["steady_frames"], st["steady_us"]))
    frame = cb.get("BM_BuildFrame_TracesOff")
    if frame:
        lines.append("Frame build, traces off (cdp_bench): %.1f ns." % (frame * 1e9))
    lines.append("Columns: wall time except the step (CPU); read+parse+check and diff+apply are the host alone "
                 "in process (cdp_bench, CPU time, no agent).")
    lines.append("In process (cdp_bench, host only, no agent): script step %s; reload of one interface %s." % (
        ", ".join("%.1f µs" % ((c("BM_ScriptStep", n) or 0) * 1e6) for n in o.sizes),
        ", ".join("%.1f ms" % ((c("BM_ReloadOneInterface", n) or 0) * 1e3) for n in o.sizes)))
    lines.append("Machine: %d CPUs, load average %.1f before, %.1f after; medians of %d runs." % (
        os.cpu_count(), load[0], load_after[0], o.repeat))
    table = "\n".join(lines) + "\n"
    print(table)
    with open(os.path.join(o.out, "bench-scale.md"), "w") as f:
        f.write(table)
    with open(os.path.join(o.out, "bench-scale.tsv"), "w") as f:
        f.write("\n".join(tsv) + "\n")
    plot(o.out)


def plot(out):
    script = """set terminal pngcairo size 1000,560
set output '%(out)s/bench-scale.png'
set logscale xy
set xrange [700:140000]
set format y '%%g'
set key outside right
set datafile separator '\\t'
set datafile missing ''
set xlabel 'interfaces N'
set ylabel 'seconds'
set grid
set title 'cdpd: start-up and cost of one change against N'
plot '%(out)s/bench-scale.tsv' using 1:2 with linespoints title 'start-up to every first frame', \\
     '' using 1:($5/1e6) with linespoints title 'one script step (CPU)', \\
     '' using 1:6 with linespoints title 'reload of one interface', \\
     '' using 1:7 with linespoints title 'of which diff + apply', \\
     '' using 1:8 with linespoints title 'whole-file reload', \\
     2 with lines dashtype 2 title 'start-up target 2 s', \\
     50e-6 with lines dashtype 3 title 'per-change target 50 µs'
""" % {"out": out}
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


if __name__ == "__main__":
    main()
