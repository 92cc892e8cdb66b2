#!/usr/bin/env python3
"""bench/pty_run.py -- runs programs on a pseudo-terminal of a chosen size and
counts what they write to it (every byte, as a terminal would receive it).

  pty_run.py reader KORDOX DOCUMENT   bytes of a one-line step (mean of 30) and
                                      of a page, KOR-DoX's reader against less
  pty_run.py intro INTRO              the intro's CPU and bytes per second over
                                      its first 6 s, direct colour and 256
                                      colours, at 80x25, 160x52 and 320x100
  pty_run.py memory KORDOX INTRO      peak memory (VmHWM) at 80x25, at a
                                      50000x50000 window, and after a storm of
                                      resizes between sizes
  pty_run.py first KORDOX DOCUMENT    the time to the first screen (spawn to
                                      the last byte before 150 ms of quiet)
                                      and the CPU it took, KOR-DoX's start
                                      screen against less on the document,
                                      alternating, median of 21 runs each
  pty_run.py document FILE            writes the bench's document: 1371 lines
                                      of text, rules and boxed tables
"""
import fcntl
import glob
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

KEY_DOWN = b"\x1bOB"
KEY_PGDN = b"\x1b[6~"
KEY_ENTER = b"\r"


class Pty:
    def __init__(self, argv, cols, rows, env_extra=None, cwd=None):
        self.master, slave = os.openpty()
        self.set_size(cols, rows, fd=slave)
        env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "LINES", "COLUMNS")}
        env.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8"})
        env.update(env_extra or {})

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                     cwd=cwd, preexec_fn=child_setup, close_fds=True)
        os.close(slave)
        self.total = 0
        self.data = bytearray()

    def set_size(self, cols, rows, fd=None):
        fcntl.ioctl(self.master if fd is None else fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, 0, 0))

    def resize(self, cols, rows):
        self.set_size(cols, rows)
        os.kill(self.proc.pid, signal.SIGWINCH)

    def read_for(self, seconds):
        """Reads what arrives within `seconds`; returns the byte count."""
        end = time.monotonic() + seconds
        n = 0
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return n
            n += self._read(left)

    def settle(self, quiet=0.4, limit=20.0):
        """Reads until nothing has come for `quiet` seconds; returns the byte count."""
        end = time.monotonic() + limit
        n = 0
        while time.monotonic() < end:
            got = self._read(quiet)
            if got == 0:
                return n
            n += got
        raise SystemExit("pty_run: the program never went quiet")

    def _read(self, timeout):
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return 0
        try:
            b = os.read(self.master, 65536)
        except OSError:
            return 0
        self.total += len(b)
        self.data += b[-4096:]
        del self.data[:-8192]
        return len(b)

    def send(self, b):
        os.write(self.master, b)

    def cpu_ns(self):
        total = 0
        for f in glob.glob(f"/proc/{self.proc.pid}/task/*/schedstat"):
            try:
                total += int(open(f).read().split()[0])
            except (OSError, ValueError):
                pass
        return total

    def vm_hwm_kb(self):
        for line in open(f"/proc/{self.proc.pid}/status"):
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        return 0

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


def steps(p, key, n):
    sizes = []
    for _ in range(n):
        p.send(key)
        sizes.append(p.settle())
    return sizes


def reader(kordox, document):
    # less: j is one line down, Space one page.
    p = Pty(["less", document], 80, 25)
    p.settle(1.0)
    less_line = steps(p, b"j", 30)
    less_page = steps(p, b" ", 1)[0]
    p.send(b"q")
    p.close()
    # KOR-DoX: Enter on the start screen opens the reader.
    p = Pty([kordox], 80, 25)
    p.settle(1.0)
    p.send(KEY_ENTER)
    p.settle(1.0)
    kor_line = steps(p, KEY_DOWN, 30)
    kor_page = steps(p, KEY_PGDN, 1)[0]
    p.close()
    print("reader, 80x25 pseudo-terminal, TERM=xterm-256color, %s" % os.path.basename(document))
    print("| step | less | KOR-DoX |")
    print("|---|---|---|")
    print("| one line down (mean of 30) | %.1f B | %.1f B |" %
          (sum(less_line) / 30, sum(kor_line) / 30))
    print("| one page down | %d B | %d B |" % (less_page, kor_page))


def first_screen(argv):
    """Spawn to the last byte before 150 ms of quiet, and the CPU used by
    then, in ms."""
    start = time.monotonic()
    p = Pty(argv, 80, 25)
    last = start
    while True:
        r, _, _ = select.select([p.master], [], [], 0.15)
        if not r:
            break
        try:
            if not os.read(p.master, 65536):
                break
        except OSError:
            break
        last = time.monotonic()
        if last - start > 20:
            raise SystemExit("pty_run: the program never went quiet")
    cpu = p.cpu_ns() / 1e6
    p.close()
    return (last - start) * 1000, cpu


def first(kordox, document):
    runs = 21
    less_t, kor_t, less_cpu, kor_cpu = [], [], [], []
    for _ in range(runs):
        t, c = first_screen(["less", document])
        less_t.append(t)
        less_cpu.append(c)
        t, c = first_screen([kordox])
        kor_t.append(t)
        kor_cpu.append(c)

    def median(v):
        return sorted(v)[len(v) // 2]

    print("first screen, 80x25 pseudo-terminal, TERM=xterm-256color, median of %d" % runs)
    print("| | less | KOR-DoX | KOR-DoX / less |")
    print("|---|---|---|---|")
    print("| time to the first screen | %.1f ms | %.1f ms | %.2fx |" %
          (median(less_t), median(kor_t), median(kor_t) / median(less_t)))
    print("| CPU by then | %.1f ms | %.1f ms | |" % (median(less_cpu), median(kor_cpu)))


def intro(prog):
    print("intro, first 6 s on a pseudo-terminal, TERM=xterm-256color")
    print("| size | direct colour | 256 colours | direct bytes/s | 256 bytes/s |")
    print("|---|---|---|---|---|")
    for cols, rows in ((80, 25), (160, 52), (320, 100)):
        line = []
        for colorterm in ("truecolor", None):
            extra = {"COLORTERM": colorterm} if colorterm else {}
            p = Pty([prog], cols, rows, extra)
            t0 = time.monotonic()
            n = p.read_for(6.0)
            cpu = p.cpu_ns()
            t = time.monotonic() - t0
            p.send(b"x")
            p.close()
            line.append((100 * cpu / 1e9 / t, n / t))
        print("| %dx%d | %.1f %% | %.1f %% | %.0f kB/s | %.0f kB/s |" %
              (cols, rows, line[0][0], line[1][0], line[0][1] / 1000, line[1][1] / 1000))


def memory(kordox, prog_intro):
    print("peak memory (VmHWM) on a pseudo-terminal")
    print("| program | 80x25 | 50000x50000 | after 200 resizes |")
    print("|---|---|---|---|")
    for name, argv, key in (("kordox reader", [kordox], KEY_ENTER), ("intro", [prog_intro], None)):
        marks = []
        for cols, rows in ((80, 25), (50000, 50000)):
            p = Pty(argv, cols, rows)
            p.read_for(1.5)
            if key:
                p.send(key)
                p.read_for(1.0)
            if p.proc.poll() is not None:
                marks.append("ended (%d)" % p.proc.returncode)
                if cols == 50000:
                    marks.append("-")
                p.close()
                continue
            marks.append("%d kB" % p.vm_hwm_kb())
            if cols == 50000:
                for i in range(200):
                    sizes = ((50000, 50000), (1, 1), (320, 100), (65535, 65535), (10, 3))
                    p.resize(*sizes[i % len(sizes)])
                    p.read_for(0.01)
                p.read_for(1.0)
                marks.append("%d kB" % p.vm_hwm_kb() if p.proc.poll() is None
                             else "ended (%d)" % p.proc.returncode)
            p.close()
        print("| %s | %s |" % (name, " | ".join(marks)))


WORDS = ("the lantern relay keeps every courier on the road while the vault "
         "holds maps of the marsh and the depot sends word along the wick "
         "line to each market town before the ninth bell").split()


def document(path):
    """1371 lines of our own: headings between double rules, paragraphs,
    and tables in single-line boxes, none wider than 78 columns."""
    rng = 12345

    def rand(n):
        nonlocal rng
        rng = (rng * 1103515245 + 12345) % (1 << 31)
        return rng % n

    def paragraph(lines):
        out = []
        for _ in range(lines):
            width = 50 + rand(27)
            line = "  "
            while len(line) < width:
                line += WORDS[rand(len(WORDS))] + " "
            out.append(line.rstrip()[:78])
        return out

    lines = []
    section = 0
    while len(lines) < 1371:
        section += 1
        lines += ["\u2550" * 78, "  %d. SECTION %d OF THE RELAY BOOK" % (section, section),
                  "\u2550" * 78, ""]
        lines += paragraph(4 + rand(6)) + [""]
        cols = (18, 14, 14, 20)
        lines.append("  \u250c" + "\u252c".join("\u2500" * c for c in cols) + "\u2510")
        for r in range(3 + rand(5)):
            cells = [(" " + WORDS[rand(len(WORDS))] + " " + str(rand(1000)))[:c].ljust(c)
                     for c in cols]
            lines.append("  \u2502" + "\u2502".join(cells) + "\u2502")
        lines.append("  \u2514" + "\u2534".join("\u2500" * c for c in cols) + "\u2518")
        lines += [""] + paragraph(6 + rand(8)) + [""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines[:1371]) + "\n")


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "reader":
        reader(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "first":
        first(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == "intro":
        intro(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "memory":
        memory(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == "document":
        document(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
