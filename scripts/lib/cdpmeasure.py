"""What the measuring scripts share: CDP frames as the far ends of veth pairs receive them, each
with the kernel's receive time stamp, link changes acknowledged by the kernel, cdpd's start-up
to every port's first frame, and checks that print "ok" or "FAIL" and set the exit status.

Times are CLOCK_REALTIME seconds, the clock of SO_TIMESTAMPNS, so that a frame's stamp and a
request's acknowledgement compare directly; none is taken from the order in which two sockets
were read. Sockets are opened in the namespace they watch (enter()), and keep it.
"""
import atexit
import ctypes
import os
import resource
import select
import socket
import struct
import subprocess
import time

CDP_DST = bytes.fromhex("01000ccccccc")
SO_TIMESTAMPNS = 35
SO_RCVBUFFORCE = 33
SOL_PACKET = 263
PACKET_STATISTICS = 6
CLONE_NEWNET = 0x40000000
RTM_NEWLINK = 16
NLMSG_ERROR = 2
NLM_F_REQUEST, NLM_F_ACK = 1, 4
IFF_UP = 1

_libc = ctypes.CDLL(None, use_errno=True)


def _setns(fd, what):
    if _libc.setns(fd, CLONE_NEWNET) != 0:
        err = ctypes.get_errno()
        raise OSError(err, f"setns {what}: {os.strerror(err)}")


class Namespaces:
    """Enters the namespaces made by `ip netns add` and comes back to the one it started in."""

    def __init__(self):
        self.home = os.open("/proc/self/ns/net", os.O_RDONLY)

    def enter(self, name):
        fd = os.open(f"/run/netns/{name}", os.O_RDONLY)
        try:
            _setns(fd, name)
        finally:
            os.close(fd)

    def leave(self):
        _setns(self.home, "back")


def port_id(frame):
    """The Port-ID TLV's text, or None."""
    off, end = 26, min(len(frame), 14 + struct.unpack(">H", frame[12:14])[0])
    while off + 4 <= end:
        t, ln = struct.unpack(">HH", frame[off:off + 4])
        if ln < 4:
            break
        if t == 3:
            return frame[off + 4:off + ln].decode(errors="replace")
        off += ln
    return None


class Capture:
    """Every CDP frame that arrives on any link of the namespace it is opened in."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
        self.sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 256 << 20)  # a burst of 8000 must fit
        self.sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.sock.setblocking(False)
        self.unstamped = 0

    def read(self, timeout):
        """(device, kernel receive time, frame) of what arrived, waiting up to `timeout` for the first."""
        out = []
        r, _, _ = select.select([self.sock], [], [], timeout)
        while r:
            try:
                data, anc, _, addr = self.sock.recvmsg(4096, socket.CMSG_SPACE(16))
            except BlockingIOError:
                break
            if data[:6] != CDP_DST or addr[2] == socket.PACKET_OUTGOING:
                continue
            stamp = next((struct.unpack("qq", d[:16]) for lv, ty, d in anc
                          if lv == socket.SOL_SOCKET and ty == SO_TIMESTAMPNS), None)
            if stamp is None:
                self.unstamped += 1  # counted, never guessed: the check on it fails
                continue
            out.append((addr[0], stamp[0] + stamp[1] * 1e-9, data))
        return out

    def drops(self):
        return struct.unpack("II", self.sock.getsockopt(SOL_PACKET, PACKET_STATISTICS, 8))[1]


class Links:
    """Sets links up and down in the namespace it is opened in, each change acknowledged."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, 0)  # NETLINK_ROUTE
        self.sock.bind((0, 0))
        self.seq = 0

    def set_up(self, index, up):
        """(time of the request, time of the kernel's acknowledgement). The kernel makes the change,
        and sends its notifications, before it acknowledges."""
        self.seq += 1
        ifi = struct.pack("BxHiII", socket.AF_UNSPEC, 0, index, IFF_UP if up else 0, IFF_UP)
        msg = struct.pack("IHHII", 16 + len(ifi), RTM_NEWLINK, NLM_F_REQUEST | NLM_F_ACK, self.seq, 0) + ifi
        asked = time.time()
        self.sock.send(msg)
        while True:
            data = self.sock.recv(65536)
            acked = time.time()
            ln, typ, _, seq, _ = struct.unpack_from("IHHII", data)
            if typ == NLMSG_ERROR and seq == self.seq:
                err = struct.unpack_from("i", data, 16)[0]
                if err:
                    raise OSError(-err, f"link {index} {'up' if up else 'down'}: {os.strerror(-err)}")
                return asked, acked


def cpu_and_rss(pid):
    """CPU seconds (user + system) and peak RSS in MiB of a running process."""
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    cpu = (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
    hwm = next(l.split()[1] for l in open(f"/proc/{pid}/status") if l.startswith("VmHWM"))
    return cpu, int(hwm) / 1024


def median(values):
    s = sorted(values)
    return s[len(s) // 2] if s else float("nan")


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(len(s) * p))] if s else float("nan")


class Checks:
    """Each check prints one line, "ok   WHAT" or "FAIL WHAT: DETAIL"; any failure fails the run."""

    def __init__(self):
        self.failed = 0

    def __call__(self, what, ok, detail=""):
        print(f"ok   {what}" if ok else f"FAIL {what}" + (f": {detail}" if detail else ""), flush=True)
        self.failed += 0 if ok else 1
        return ok

    def status(self):
        return 1 if self.failed else 0


def _low_nofile():
    # The common soft limit: the packet access raises it to the hard limit itself.
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, hard), hard))


class Start:
    """cdpd started in namespace `tx` and watched from `capture` until every port in `ports`
    (device name on the far side -> the Port-ID its frames must carry) has sent a first frame,
    then `settle` seconds more, in which no port may send again (the next frame is 30 s away)."""

    def __init__(self, tx, command, capture, ports, errpath, deadline, settle=2.0):
        self.ports, self.n = ports, len(ports)
        self.first, self.frames, self.wrong_port, self.at_all = {}, 0, [], None
        drops_before = capture.drops()
        self.t0 = time.time()
        self.proc = subprocess.Popen(["ip", "netns", "exec", tx] + command, stdout=subprocess.DEVNULL,
                                     stderr=open(errpath, "w"), preexec_fn=_low_nofile)
        atexit.register(self._reap)  # a measurer that fails leaves no sender behind
        while True:
            now = time.time() - self.t0
            if (self.at_all is None and now > deadline) or (self.at_all and now > self.at_all[0] + settle):
                break
            if self.proc.poll() is not None:
                break
            for dev, stamp, data in capture.read(0.05):
                self.frames += 1
                if dev in self.first:
                    continue
                self.first[dev] = stamp - self.t0
                if dev in ports and port_id(data) != ports[dev]:
                    self.wrong_port.append(f"{dev}: {port_id(data)!r}")
                if len(self.first) == self.n and self.at_all is None:
                    cpu, rss = cpu_and_rss(self.proc.pid)
                    self.at_all = (max(self.first.values()), cpu, rss)
        self.drops = capture.drops() - drops_before
        self.unknown = sorted(set(self.first) - set(ports))

    def last(self):
        """Seconds from start to the last first frame, or None when some port sent none."""
        return self.at_all[0] if self.at_all else None

    def report(self, check, target, label="start"):
        ts = sorted(self.first.values())
        if ts:
            print(f"{label}: first frames after start: earliest {ts[0]:.3f} s, median {ts[len(ts) // 2]:.3f} s, "
                  f"last {ts[-1]:.3f} s")
        if self.at_all:
            print(f"{label}: at the last first frame cdpd had used {self.at_all[1]:.2f} s of CPU, "
                  f"peak RSS {self.at_all[2]:.1f} MiB")
        check(f"{label}: every port sent a first frame", len(self.first) == self.n and not self.unknown,
              f"{len(self.first)} of {self.n}" + (f", from unknown ports {self.unknown[:5]}" if self.unknown else "")
              + ("" if self.proc.poll() is None else f"; cdpd ended with status {self.proc.returncode}"))
        check(f"{label}: all within {target:g} s of start", self.last() is not None and self.last() <= target,
              "no" if self.last() is None else f"the last after {self.last():.3f} s")
        check(f"{label}: every frame carries its port's Port-ID", not self.wrong_port, ", ".join(self.wrong_port[:5]))
        check(f"{label}: one frame per port (the next is 30 s away)", self.frames == len(self.first),
              f"{self.frames} frames from {len(self.first)} ports")
        check(f"{label}: no frame lost by the capture", self.drops == 0, f"{self.drops} dropped")

    def _reap(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def stop(self):
        """SIGTERM: (seconds to exit, rusage or None when cdpd had ended by itself, exit status)."""
        if self.proc.poll() is not None:
            return 0.0, None, self.proc.returncode
        t = time.time()
        self.proc.terminate()
        _, status, usage = os.wait4(self.proc.pid, 0)
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        return time.time() - t, usage, self.proc.returncode
