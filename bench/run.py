#!/usr/bin/env python3
"""Side-by-side figures for the bare WebKitGTK baseline and the tessaline
development build: start-up (with its timeline), command round trip over the
`ipc` scheme and over the message port, and memory; then start-up of an HTTPS
page a real network away (a delaying loopback proxy and name server) for the
baseline and a release build. Prints medians and tessaline/baseline ratios;
asserts nothing about timings."""

import argparse
import asyncio
import json
import os
import select
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

BENCH = Path(__file__).resolve().parent
REPO = BENCH.parent
PAGE = BENCH / "page.html"
HOST, PORT = "127.0.0.1", 3001
# The development build loads exactly this; the baseline is given the same.
URL = "http://localhost:3001/desktop"
NETNS_MARK = "TESSALINE_BENCH_NETNS"
MOUNTNS_MARK = "TESSALINE_BENCH_MOUNTNS"
# The distant service: a name only the runner's name server knows, behind a proxy that delays
# every packet. The release build for this case is made with this page location.
NET_HOST, NET_PORT, NET_ORIGIN_PORT = "service.bench.test", 3443, 3444
NET_URL = f"https://{NET_HOST}:{NET_PORT}/desktop"
TRUST_STORE = "/etc/ssl/certs/ca-certificates.crt"
RESOLV_CONF = "/etc/resolv.conf"
# Lines a bench build (and the baseline) writes at each start-up step: "bench-mark NAME SECONDS".
MARK_PREFIX = "bench-mark "


def log(text):
    print(text, flush=True)


# ---------------------------------------------------------------- processes


def children_map():
    """Parent pid to child pids, read from /proc."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The command name may hold spaces or parentheses: split after the last ')'.
        ppid = int(stat[stat.rindex(")") + 2 :].split()[1])
        table.setdefault(ppid, []).append(int(entry))
    return table


def descendants(pid):
    table = children_map()
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(table.get(current, []))
    return found


def rollup_kib(pid):
    """PSS, RSS and private (unshared) memory of one process, in KiB."""
    fields = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            name, _, rest = line.partition(":")
            if rest.strip().endswith("kB"):
                fields[name] = int(rest.split()[0])
    except OSError:
        pass
    private = fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
    return fields.get("Pss", 0), fields.get("Rss", 0), private


def comm(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def memory_sample(pid):
    """Memory of the program and every process it started, in KiB. PSS splits
    library pages with any other WebKit program running at the time, so the
    sample also says whether one was."""
    ours = descendants(pid)
    parts = [(comm(p), *rollup_kib(p)) for p in ours]
    if SMAPS_FOLDER.get("path"):
        # Where the memory is, mapping by mapping, for a closer look (--smaps).
        for p in ours:
            try:
                text = Path(f"/proc/{p}/smaps").read_text()
            except OSError:
                continue
            (SMAPS_FOLDER["path"] / f"{comm(p)}-{p}.smaps").write_text(text)
    table = children_map()
    others = [p for kids in table.values() for p in kids
              if p not in ours and comm(p).startswith("WebKit")]
    return {"total_kib": sum(part[1] for part in parts),
            "rss_kib": sum(part[2] for part in parts),
            "private_kib": sum(part[3] for part in parts),
            "ui_rss_kib": parts[0][2] if parts else 0,
            "other_webkit_processes": len(others),
            "processes": [[name, pss] for name, pss, _, _ in parts],
            "process_rss": [[name, rss] for name, _, rss, _ in parts]}


SMAPS_FOLDER = {}
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
ROLES = {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}


def cpu_sample(pid):
    """CPU seconds used so far by the program ("ui") and by its web and
    network processes."""
    roles = {}
    for p in descendants(pid):
        try:
            stat = Path(f"/proc/{p}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2 :].split()
        role = "ui" if p == pid else ROLES.get(comm(p), "other")
        roles[role] = roles.get(role, 0) + (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    return roles


def stop_process(proc, timeout=5.0):
    """Stops a process this runner started: SIGTERM, then SIGKILL."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout)


def stop_leftovers(pids, timeout=5.0):
    """Kills, by pid, processes the program started that outlived it."""
    deadline = time.monotonic() + timeout
    alive = list(pids)
    while alive and time.monotonic() < deadline:
        alive = [p for p in alive if Path(f"/proc/{p}").exists() and not zombie(p)]
        time.sleep(0.1)
    for p in alive:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


def zombie(pid):
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
        return stat[stat.rindex(")") + 2] == "Z"
    except OSError:
        return True


class Xvfb:
    """A private X server; -displayfd lets it pick a free display number."""

    def __init__(self, logfile):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=logfile,
            start_new_session=True)
        os.close(write_end)
        # Read up to the newline: closing early makes Xvfb fail its write.
        text, deadline = b"", time.monotonic() + 15
        while not text.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            chunk = os.read(read_end, 64) if ready else b""
            if ready and not chunk:
                break
            text += chunk
        os.close(read_end)
        if not text.strip().isdigit():
            stop_process(self.proc)
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + text.decode().strip()

    def stop(self):
        stop_process(self.proc)


# ------------------------------------------------------------------- server


# With --callgrind-marks (and the programs run under `valgrind --tool=callgrind`), the UI process's
# counters are zeroed when a burst starts and dumped when it ends.
CALLGRIND_MARKS = {}


class Collector:
    """What the page posts, plus the memory sample taken when it is idle."""

    def __init__(self):
        self.lock = threading.Condition()
        self.reports = []
        self.pid = None
        self.first_request = None
        self.network_marks = {}

    def reset(self, pid):
        with self.lock:
            self.reports = []
            self.pid = pid
            self.first_request = None
            self.network_marks = {}

    def page_requested(self):
        with self.lock:
            if self.first_request is None:
                self.first_request = time.time()

    def network_event(self, name):
        """The first time the distant service saw each step (name query, connection)."""
        with self.lock:
            self.network_marks.setdefault(name, time.time())

    def add(self, report):
        if report.get("kind") in ("idle", "navigated") and self.pid is not None:
            report["memory"] = memory_sample(self.pid)
        if report.get("kind") == "mark" and self.pid is not None:
            report["cpu"] = cpu_sample(self.pid)
            if CALLGRIND_MARKS.get("on") and report.get("name", "").endswith("-inflight-start"):
                # The page waits for this answer, so the burst is all that the next dump holds.
                subprocess.run(["callgrind_control", "--zero", str(self.pid)],
                               stdout=subprocess.DEVNULL, timeout=120)
            if CALLGRIND_MARKS.get("on") and report.get("name", "").endswith("-inflight-end"):
                subprocess.run(["callgrind_control", f"--dump={report['name']}", str(self.pid)],
                               stdout=subprocess.DEVNULL, timeout=120)
        with self.lock:
            self.reports.append(report)
            self.lock.notify_all()

    def wait_for(self, kinds, deadline, proc):
        with self.lock:
            while True:
                seen = {r.get("kind") for r in self.reports}
                if "failure" in seen or kinds <= seen:
                    return list(self.reports)
                left = deadline - time.monotonic()
                if left <= 0 or proc.poll() is not None:
                    return list(self.reports)
                self.lock.wait(min(left, 0.5))


def make_server(collector, config, port=PORT, tls=None):
    page = PAGE.read_text().replace("/*CONFIG*/ {}", json.dumps(config))

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            parts = urlsplit(self.path)
            if parts.path != "/desktop":
                self.send_error(404)
                return
            collector.page_requested()
            body = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            # Cross-origin isolation: fine-grained performance.now().
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            if parse_qs(parts.query).get("carrier") == ["port"]:
                # Leaves the ipc scheme out, so the bridge falls back to the port.
                self.send_header("Content-Security-Policy", "connect-src 'self'")
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            if self.path != "/report":
                self.send_error(404)
                return
            length = int(self.headers.get("Content-Length", "0"))
            try:
                report = json.loads(self.rfile.read(length))
            except ValueError:
                report = {"kind": "failure", "message": "unreadable report"}
            collector.add(report)
            self.send_response(204)
            self.end_headers()

    server = ThreadingHTTPServer((HOST, port), Handler)
    server.daemon_threads = True
    if tls is not None:
        server.socket = tls.wrap_socket(server.socket, server_side=True)
    return server


# ---------------------------------------------------------- a distant service


class DelayingNetwork:
    """A loopback stand-in for a service far away: a TCP proxy that holds every chunk `delay`
    seconds in each direction (and a connection one round trip before its first byte, as a
    TCP handshake would), and a name server that answers NET_HOST after one round trip.
    Runs on its own thread and event loop; binds 127.0.0.1 only."""

    def __init__(self, delay, origin_port, collector):
        self.collector = collector
        self.delay = delay
        self.origin_port = origin_port
        self.loop = asyncio.new_event_loop()
        self.ready = threading.Event()
        self.failure = None
        threading.Thread(target=self._run, daemon=True).start()
        if not self.ready.wait(10) or self.failure:
            raise RuntimeError(f"delaying network did not start: {self.failure}")

    def _run(self):
        asyncio.set_event_loop(self.loop)
        try:
            self.server = self.loop.run_until_complete(
                asyncio.start_server(self._client, HOST, NET_PORT))
            self.loop.run_until_complete(self.loop.create_datagram_endpoint(
                lambda: _NameServer(self), local_addr=(HOST, 53)))
        except OSError as error:
            self.failure = error
            self.ready.set()
            return
        self.ready.set()
        self.loop.run_forever()

    async def _pipe(self, reader, writer, first_extra):
        queue = asyncio.Queue()

        async def send():
            while True:
                due, data = await queue.get()
                wait = due - self.loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    break
                writer.write(data)
                await writer.drain()
            writer.close()

        sender = self.loop.create_task(send())
        extra = first_extra
        try:
            while True:
                data = await reader.read(65536)
                queue.put_nowait((self.loop.time() + self.delay + extra, data))
                extra = 0
                if not data:
                    break
        except OSError:
            queue.put_nowait((self.loop.time(), b""))
        await sender

    async def _client(self, reader, writer):
        self.collector.network_event("proxy-connection")
        try:
            origin_reader, origin_writer = await asyncio.open_connection(HOST, self.origin_port)
        except OSError:
            writer.close()
            return
        await asyncio.gather(self._pipe(reader, origin_writer, 2 * self.delay),
                             self._pipe(origin_reader, writer, 0), return_exceptions=True)

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)


class _NameServer(asyncio.DatagramProtocol):
    """Answers A queries for NET_HOST with 127.0.0.1, other types with no record, and any other
    name with NXDOMAIN, each one round trip after the query."""

    def __init__(self, network):
        self.network = network

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, address):
        answer = dns_answer(data)
        if answer:
            self.network.collector.network_event("name-query")
            self.network.loop.call_later(2 * self.network.delay, self.transport.sendto, answer,
                                         address)


def dns_answer(query):
    if len(query) < 12:
        return None
    labels, at = [], 12
    while at < len(query) and query[at] != 0:
        length = query[at]
        labels.append(query[at + 1:at + 1 + length].decode("ascii", "replace").lower())
        at += 1 + length
    question_end = at + 5
    if question_end > len(query):
        return None
    qtype = int.from_bytes(query[at + 1:at + 3], "big")
    known = ".".join(labels) == NET_HOST
    flags = 0x8180 if known else 0x8183  # response, recursion available; NXDOMAIN if unknown
    answers = known and qtype == 1
    header = query[:2] + flags.to_bytes(2, "big") + b"\x00\x01" \
        + (b"\x00\x01" if answers else b"\x00\x00") + b"\x00\x00\x00\x00"
    body = query[12:question_end]
    if answers:
        body += b"\xc0\x0c\x00\x01\x00\x01" + (60).to_bytes(4, "big") + b"\x00\x04" \
            + socket.inet_aton(HOST)
    return header + body


def make_certificate(folder):
    """A throw-away CA certificate for NET_HOST, which the run's own trust store holds."""
    key, cert = folder / "key.pem", folder / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048",
                    "-nodes", "-days", "1", "-keyout", str(key),
                    "-out", str(cert), "-subj", f"/CN={NET_HOST}",
                    "-addext", f"subjectAltName=DNS:{NET_HOST}",
                    "-addext", "basicConstraints=critical,CA:TRUE"],
                   check=True, capture_output=True)
    return key, cert


def private_mount_available():
    return bool(os.environ.get(NETNS_MARK)) and os.environ.get(MOUNTNS_MARK) == "1"


# ------------------------------------------------------------------- a run


def program_env(display, home):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": os.environ.get("LANG", "C.UTF-8"),
        "HOME": str(home),
        "DISPLAY": display,
        "GDK_BACKEND": "x11",
        "NO_AT_BRIDGE": "1",
        "WEBKIT_DISABLE_DMABUF_RENDERER": os.environ.get("WEBKIT_DISABLE_DMABUF_RENDERER", "1"),
        "LIBGL_ALWAYS_SOFTWARE": os.environ.get("LIBGL_ALWAYS_SOFTWARE", "1"),
    }
    for name in ("CONFIG", "DATA", "CACHE", "STATE", "RUNTIME"):
        folder = home / f"xdg-{name.lower()}"
        folder.mkdir(mode=0o700)
        env[f"XDG_{name}_DIR" if name == "RUNTIME" else f"XDG_{name}_HOME"] = str(folder)
    return env


def read_marks(logpath, exec_at):
    """The start-up marks the program wrote, in ms after exec; other lines are left alone."""
    marks = {}
    for line in logpath.read_text(errors="replace").splitlines():
        if line.startswith(MARK_PREFIX):
            parts = line.split()
            try:
                marks.setdefault(parts[1], float(parts[2]) * 1000 - exec_at * 1000)
            except (IndexError, ValueError):
                pass
    return marks


def run_once(name, argv, display, collector, timeout, inflight,
             wanted=frozenset({"startup", "idle", "roundtrip", "finished"})):
    # A lever may carry a path: only its last part goes into the folder's name.
    home = Path(tempfile.mkdtemp(prefix=f"bench-{name.replace('/', '_')}-"))
    env = program_env(display, home)
    logpath = home / "program.log"
    result = {"program": name}
    with open(logpath, "w") as logfile:
        exec_at = time.time()
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=logfile,
                                stderr=subprocess.STDOUT, start_new_session=True)
        collector.reset(proc.pid)
        reports = collector.wait_for(wanted, time.monotonic() + timeout, proc)
        started = descendants(proc.pid)
        stop_process(proc)
        stop_leftovers(started[1:])
    kinds = {r.get("kind") for r in reports}
    failures = [r for r in reports if r.get("kind") == "failure"]
    if failures or not wanted <= kinds:
        tail = logpath.read_text(errors="replace")[-2000:]
        result["error"] = (failures[0]["message"] if failures
                           else f"no results (exit status {proc.returncode}); got {sorted(kinds)}")
        result["log"] = tail
    # Partial results are kept: start-up and memory do not need the bridge.
    for report in reports:
        kind = report["kind"]
        if kind == "startup":
            result["startup_ms"] = report["dcl"]["at"] - exec_at * 1000
            result["startup_date_ms"] = report["dcl"]["date"] - exec_at * 1000
            result["host"] = report["host"]
            result["timeline"] = {key: value - exec_at * 1000
                                  for key, value in (report.get("timeline") or {}).items()
                                  if isinstance(value, (int, float))}
        elif kind == "idle":
            result["memory"] = report["memory"]
        elif kind == "navigated":
            result["memory_navigated"] = report["memory"]
        elif kind == "roundtrip":
            result[report["carrier"]] = report
    marks = {r["name"]: r["cpu"] for r in reports if r["kind"] == "mark"}
    for carrier in ("scheme", "port"):
        start, end = marks.get(f"{carrier}-inflight-start"), marks.get(f"{carrier}-inflight-end")
        if carrier in result and start and end:
            # CPU milliseconds per 1,000 commands, by process, while 1,000 are in flight.
            thousands = len(result[carrier]["rates"]) * inflight / 1000
            result[carrier]["cpu_ms"] = {role: (end[role] - start.get(role, 0)) * 1000 / thousands
                                         for role in end}
    marks = read_marks(logpath, exec_at)
    # What a program says of itself for the reader ("bench-note TEXT"), e.g. the floor's preflight.
    result["notes"] = sorted({line[len("bench-note "):] for line in
                              logpath.read_text(errors="replace").splitlines()
                              if line.startswith("bench-note ")})
    if collector.first_request is not None:
        marks["server-first-byte"] = collector.first_request * 1000 - exec_at * 1000
    for name, at in collector.network_marks.items():
        marks[name] = at * 1000 - exec_at * 1000
    if "startup_ms" in result:
        marks["dom-content-loaded"] = result["startup_ms"]
    marks.update({TIMELINE_NAMES[k]: v for k, v in result.get("timeline", {}).items()
                  if k in TIMELINE_NAMES})
    result["marks"] = marks
    shutil.rmtree(home, ignore_errors=True)
    return result


# ----------------------------------------------------------------- summary


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


# Per-run figures: key to the path of the value in a run's result.
PATHS = {
    "startup_ms": ("startup_ms",),
    "ipc_us": ("scheme", "medianUs"),
    "ipc_p99": ("scheme", "p99Us"),
    "ipc_rate": ("scheme", "medianRate"),
    "ipc_cpu_ui": ("scheme", "cpu_ms", "ui"),
    "ipc_cpu_web": ("scheme", "cpu_ms", "web"),
    "ipc_cpu_net": ("scheme", "cpu_ms", "network"),
    "port_us": ("port", "medianUs"),
    "port_p99": ("port", "p99Us"),
    "port_rate": ("port", "medianRate"),
    "port_cpu_ui": ("port", "cpu_ms", "ui"),
    "port_cpu_web": ("port", "cpu_ms", "web"),
    "rss_mib": ("memory", "rss_kib"),
    "ui_rss_mib": ("memory", "ui_rss_kib"),
    "rss_nav_mib": ("memory_navigated", "rss_kib"),
}


def value_at(result, key):
    value = result
    for step in PATHS[key]:
        value = value.get(step) if isinstance(value, dict) else None
    return value / 1024 if value is not None and key.endswith("_mib") else value


def figures(results):
    summary = {key: med([value_at(r, key) for r in results]) for key in PATHS}
    memory = [r["memory"] for r in results if r.get("memory")]
    alone = [m for m in memory if m.get("other_webkit_processes") == 0]
    # PSS only from samples taken while no other WebKit program ran, when there are some.
    summary["pss_mib"] = med([m["total_kib"] / 1024 for m in alone or memory])
    summary["pss_alone"] = len(alone)
    summary["runs"] = len(results)
    summary["complete"] = len([r for r in results if "error" not in r])
    return summary


def paired_ratios(baseline, tessaline):
    """Median over run pairs (adjacent in time) of tessaline/baseline."""
    ratios = {}
    for key in PATHS:
        pairs = [(value_at(b, key), value_at(t, key)) for b, t in zip(baseline, tessaline)]
        ratios[key] = med([t / b for b, t in pairs if b and t is not None])
    return ratios


ROWS = [
    ("startup_ms", "start-up, exec to DOMContentLoaded (ms)", "{:.0f}"),
    ("ipc_us", "ipc scheme round trip, sequential (us)", "{:.0f}"),
    ("ipc_p99", "  p99 (us)", "{:.0f}"),
    ("ipc_rate", "ipc scheme, 1,000 in flight (commands/s)", "{:,.0f}"),
    ("ipc_cpu_ui", "  CPU ms per 1,000 in flight: program", "{:.0f}"),
    ("ipc_cpu_web", "  CPU ms per 1,000 in flight: web process", "{:.0f}"),
    ("ipc_cpu_net", "  CPU ms per 1,000 in flight: network process", "{:.0f}"),
    ("port_us", "message port round trip, sequential (us)", "{:.0f}"),
    ("port_p99", "  p99 (us)", "{:.0f}"),
    ("port_rate", "message port, 1,000 in flight (commands/s)", "{:,.0f}"),
    ("port_cpu_ui", "  CPU ms per 1,000 in flight: program", "{:.0f}"),
    ("port_cpu_web", "  CPU ms per 1,000 in flight: web process", "{:.0f}"),
    ("pss_mib", "memory, PSS of all processes (MiB)", "{:.0f}"),
    ("pss_alone", "  samples with no other WebKit program running", "{}"),
    ("rss_mib", "memory, RSS of all processes, summed (MiB)", "{:.0f}"),
    ("ui_rss_mib", "memory, RSS of the UI process (MiB)", "{:.1f}"),
    ("rss_nav_mib", "  RSS of all processes after one navigation (MiB)", "{:.0f}"),
]

# Page-side timeline entries and the names the timeline prints them under.
TIMELINE_NAMES = {
    "first-paint": "first-paint",
    "first-contentful-paint": "first-contentful-paint",
}
# The start-up steps in the order they happen; host steps come from the program's own marks.
TIMELINE = [
    ("main", "main() entered"),
    ("context-built", "context built"),
    ("toolkit-ready", "toolkit ready"),
    ("load-requested", "load requested"),
    ("window-shown", "window shown (mapped)"),
    ("name-query", "name query at the name server"),
    ("proxy-connection", "connection at the proxy"),
    ("server-first-byte", "request at the server"),
    ("load-committed", "load committed (WEBKIT_LOAD_COMMITTED)"),
    ("dom-content-loaded", "DOMContentLoaded"),
    ("first-paint", "first paint"),
    ("first-contentful-paint", "first contentful paint"),
]


def print_timeline(results, title):
    """Median ms after exec of each start-up step, and the host's and the engine's shares."""
    names = list(results)
    medians = {n: {key: med([r.get("marks", {}).get(key) for r in runs]) for key, _ in TIMELINE}
               for n, runs in results.items()}
    log(f"{title:48}" + "".join(f"{n:>16}" for n in names))
    for key, label in TIMELINE:
        values = [medians[n][key] for n in names]
        if all(v is None for v in values):
            continue
        log(f"  {label:46}" + "".join(f"{(f'{v:.0f}' if v is not None else '-'):>16}"
                                      for v in values))

    def share(runs, start, end):
        return med([r["marks"][end] - r["marks"].get(start, 0) for r in runs
                    if end in r.get("marks", {}) and (start is None or start in r["marks"])])

    rows = [("host's share: exec to load requested", None, "load-requested"),
            ("engine's share: load requested to DOMContentLoaded", "load-requested",
             "dom-content-loaded"),
            ("engine's share: load requested to first paint", "load-requested",
             "first-contentful-paint")]
    for label, start, end in rows:
        values = [share(results[n], start, end) for n in names]
        line = f"  {label:46}" + "".join(f"{(f'{v:.0f}' if v is not None else '-'):>16}"
                                         for v in values)
        if len(names) >= 2 and values[0] and values[1] is not None:
            line += f"   ratio {values[1] / values[0]:.2f}"
        log(line)


def print_table(results):
    """Medians per program; with two programs the ratio of the medians and the paired ratio,
    with more (lever variants) each one's ratio to the first."""
    names = list(results)
    summary = {name: figures(runs) for name, runs in results.items()}
    pair = len(names) == 2
    paired = paired_ratios(*results.values()) if pair else {}
    width = max(12, *(len(n) + 2 for n in names))
    head = f"{'':48}" + "".join(f"{n:>{width}}" for n in names)
    if pair:
        head += f"{'ratio':>9}{'paired':>9}"
    elif len(names) > 2:
        head += "".join(f"{'r' + str(i):>7}" for i in range(1, len(names)))
    log(head)
    for key, label, fmt in ROWS:
        line = f"{label:48}"
        values = [summary[n][key] for n in names]
        line += "".join(f"{(fmt.format(v) if v is not None else '-'):>{width}}" for v in values)
        if key != "pss_alone" and values[0]:
            for i, value in enumerate(values[1:], start=1):
                line += f"{value / values[0]:>{9 if pair else 7}.2f}" if value else " " * 7
            if pair and paired.get(key) is not None:
                line += f"{paired[key]:>9.2f}"
        log(line)
    log(f"{'runs (complete)':48}"
        + "".join(f"{summary[n]['runs']:>{width - 4}} ({summary[n]['complete']})" for n in names))
    if pair:
        log("ratio: tessaline/baseline of the medians; paired: median of the per-run ratios")
    elif len(names) > 2:
        log("rN: the Nth program's median over the first's")


def describe(result):
    parts, notes = [], []
    if "startup_ms" in result:
        marks = result.get("marks", {})
        host = marks.get("load-requested")
        paint = marks.get("first-contentful-paint")
        parts.append(f"start-up {result['startup_ms']:.0f} ms "
                     f"(Date.now {result['startup_date_ms']:.0f}"
                     + (f", load requested at {host:.0f}" if host is not None else "")
                     + (f", first paint {paint:.0f}" if paint is not None else "") + ")")
    for name in ("scheme", "port"):
        c = result.get(name)
        if not c:
            continue
        parts.append(f"{'ipc' if name == 'scheme' else 'port'} {c['medianUs']:.0f} us "
                     f"[p10 {c['p10Us']:.0f}, p90 {c['p90Us']:.0f}, p99 {c.get('p99Us', 0):.0f}], "
                     f"{c['medianRate']:,.0f}/s"
                     + (" (CPU ms/1,000: " + ", ".join(f"{role} {ms:.0f}" for role, ms
                                                        in sorted(c["cpu_ms"].items())) + ")"
                        if "cpu_ms" in c else ""))
        if c.get("wrong"):
            notes.append(f"{name}: {c['wrong']} unexpected answers ({c['firstWrong']})")
        if not c.get("crossOriginIsolated"):
            notes.append(f"{name}: page not cross-origin isolated")
    if result.get("scheme", {}).get("violations"):
        notes.append(f"scheme page saw {result['scheme']['violations']} CSP violations")
    if result.get("host") and "port" in result and not result["port"].get("violations"):
        notes.append("port page saw no CSP violation: did the transport switch?")
    if "memory" in result:
        m = result["memory"]
        procs = ", ".join(f"{c} {k / 1024:.0f}" for c, k in m["processes"])
        rss = ", ".join(f"{c} {k / 1024:.1f}" for c, k in m.get("process_rss", []))
        parts.append(f"PSS {m['total_kib'] / 1024:.0f} MiB ({procs}), "
                     f"RSS {m['rss_kib'] / 1024:.0f} ({rss}), private {m['private_kib'] / 1024:.0f}, "
                     f"{m['other_webkit_processes']} other WebKit processes")
    notes.extend(result.get("notes", []))
    if "error" in result:
        notes.append(f"FAILED: {result['error']}")
        notes.append("program output (tail):\n" + result["log"])
    return f"{result['program']}: " + "; ".join(parts) + "".join(f"\n    {n}" for n in notes)


# --------------------------------------------------------------------- main


def enter_own_network():
    """Re-runs this script in a fresh network namespace, so port 3001 and the
    X display sockets never collide with other runs on the machine; and, where it can, in a
    private mount namespace too, where the distant-service case puts its own trust store and
    name server configuration."""
    if os.environ.get(NETNS_MARK) or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return
    os.environ[NETNS_MARK] = "1"
    mount = subprocess.run(["unshare", "-n", "-m", "true"], capture_output=True).returncode == 0
    os.environ[MOUNTNS_MARK] = "1" if mount else "0"
    # A second loopback address: the C library looks names up (AI_ADDRCONFIG) only on a host with
    # an address other than 127.0.0.1, and the distant-service case has its name looked up.
    script = 'ip link set lo up && ip addr add 127.0.0.2/32 dev lo && '
    if mount:
        # The displays' socket files of this session alone: a sandboxed web process, in a network
        # namespace of its own, reaches its display only through them, and another session's
        # X server of the same number would otherwise be the one it meets.
        script += 'mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && '
    script += 'exec "$@"'
    os.execvp("unshare", ["unshare", "-n", *(["-m"] if mount else []), "sh", "-c", script, "sh",
                          sys.executable, *sys.argv])


def build(args):
    jobs = str(args.jobs)

    def configure_and_build(folder, options, target):
        subprocess.run(["cmake", "-S", str(REPO), "-B", str(folder), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTESSALINE_TESTS=OFF",
                        "-DTESSALINE_WERROR=ON", *options],
                       check=True)
        subprocess.run(["cmake", "--build", str(folder), "--target", target, "-j", jobs],
                       check=True)

    configure_and_build(args.build_dir, [], "bench_baseline")
    if any(spec.startswith("tessaline") for spec in args.programs):
        # Start-up marks are compiled in; a build without the option has none and reads nothing.
        configure_and_build(args.dev_build_dir,
                            ["-DTESSALINE_DEVELOPMENT=ON", "-DTESSALINE_BENCH_MARKS=ON"],
                            "tessaline")
    if args.net_runs > 0:
        configure_and_build(args.https_build_dir,
                            [f"-DTESSALINE_PRODUCTION_URL={NET_URL}", "-DTESSALINE_BENCH_MARKS=ON"],
                            "tessaline")


def program_argv(spec, args, url, tessaline_binary):
    """`baseline`, `baseline+LEVER+...` (each LEVER passed as --LEVER), `tessaline`, or
    `tessaline=PATH` (another build of it, e.g. to weigh a change against its parent)."""
    if spec.startswith("tessaline="):
        return [spec.removeprefix("tessaline=")]
    name, *levers = spec.split("+")
    if name == "tessaline" and not levers:
        return [str(tessaline_binary)]
    if name == "baseline":
        return [str(args.build_dir / "bench_baseline"), *(f"--{lever}" for lever in levers), url]
    sys.exit(f"unknown program {spec!r}: baseline[+LEVER...], tessaline or tessaline=PATH")


def interleaved(specs, argvs, displays, collector, args, wanted, runs):
    """Runs every program in turn, `runs` times after the warm-up runs."""
    results = {spec: [] for spec in specs}
    for index in range(args.warmup_runs + runs):
        for spec in specs:
            result = run_once(spec, argvs[spec], displays[spec].display, collector,
                              args.run_timeout, args.inflight, wanted)
            warm = index < args.warmup_runs
            log(("warm-up " if warm else f"run {index - args.warmup_runs + 1} ")
                + describe(result))
            if not warm:
                results[spec].append(result)
    return results


def distant_service_case(args, specs, displays, collector):
    """Start-up of the HTTPS page behind the delaying proxy and name server. Needs the private
    mount namespace: the run's certificate and name server replace the system's there only."""
    folder = Path(tempfile.mkdtemp(prefix="bench-net-"))
    key, cert = make_certificate(folder)
    resolv = folder / "resolv.conf"
    resolv.write_text("nameserver 127.0.0.1\noptions timeout:2 attempts:2\n")
    mounted = []
    server = network = None
    try:
        for source, target in ((cert, TRUST_STORE), (resolv, RESOLV_CONF)):
            subprocess.run(["mount", "--bind", str(source), target], check=True)
            mounted.append(target)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        config = {"startupOnly": True, "idleMs": 0}
        server = make_server(collector, config, NET_ORIGIN_PORT, tls)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        network = DelayingNetwork(args.delay_ms / 1000, NET_ORIGIN_PORT, collector)
        argvs = {spec: program_argv(spec, args, NET_URL, args.https_build_dir / "tessaline")
                 for spec in specs}
        return interleaved(specs, argvs, displays, collector, args,
                           frozenset({"startup", "idle", "finished"}), args.net_runs)
    finally:
        if network:
            network.stop()
        if server:
            server.shutdown()
            server.server_close()
        for target in reversed(mounted):
            subprocess.run(["umount", target], check=False)
        shutil.rmtree(folder, ignore_errors=True)


def print_all(results):
    loopback = results.get("loopback", results)
    print_table(loopback)
    log("")
    print_timeline(loopback, "start-up timeline, loopback (ms after exec)")
    network = results.get("network")
    if network:
        log("")
        print_timeline(network, f"start-up timeline, distant service over HTTPS, "
                                f"{results.get('delay_ms', '?')} ms each way (ms after exec)")
        names = list(network)
        startup = [med([r.get("startup_ms") for r in network[n]]) for n in names]
        line = f"{'  start-up, exec to DOMContentLoaded (ms)':48}" + "".join(
            f"{(f'{v:.0f}' if v is not None else '-'):>16}" for v in startup)
        if len(names) >= 2 and startup[0] and startup[1]:
            line += f"   ratio {startup[1] / startup[0]:.2f}"
            pairs = [(b.get("startup_ms"), t.get("startup_ms"))
                     for b, t in zip(network[names[0]], network[names[1]])]
            paired = med([t / b for b, t in pairs if b and t])
            if paired is not None:
                line += f", paired {paired:.2f}"
        log(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=5, help="measured runs per program")
    parser.add_argument("--warmup-runs", type=int, default=1, help="runs discarded first")
    parser.add_argument("--programs", nargs="+", default=["baseline", "tessaline"],
                        help="baseline, tessaline, tessaline=PATH (another build), or "
                             "baseline+LEVER+... (a lever of bench_baseline without its dashes, "
                             "e.g. baseline+no-page-cache)")
    parser.add_argument("--build-dir", type=Path, default=REPO.parent / "build-bench")
    parser.add_argument("--dev-build-dir", type=Path, default=REPO.parent / "build-bench-dev")
    parser.add_argument("--https-build-dir", type=Path, default=REPO.parent / "build-bench-https",
                        help=f"release build whose page location is {NET_URL}")
    parser.add_argument("--build", action="store_true", help="build the programs first")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--sequential", type=int, default=1000, help="timed sequential commands")
    parser.add_argument("--inflight", type=int, default=1000, help="commands in flight per batch")
    parser.add_argument("--batches", type=int, default=5, help="in-flight batches per run")
    parser.add_argument("--payload-bytes", type=int, default=0,
                        help="each command's payload: about this many bytes of JSON (0: {})")
    parser.add_argument("--memory-only", action="store_true",
                        help="start-up and memory only, no commands (for weighing levers)")
    parser.add_argument("--net-runs", type=int, default=5,
                        help="runs per program of the distant-service case (0: none)")
    parser.add_argument("--net-programs", nargs="+", default=["baseline", "tessaline"])
    parser.add_argument("--delay-ms", type=float, default=25,
                        help="distant service: delay each way, per packet (a round trip is twice)")
    parser.add_argument("--run-timeout", type=float, default=120, help="seconds per run")
    parser.add_argument("--deadline", type=float, default=2400, help="seconds for everything")
    parser.add_argument("--shared-net", action="store_true",
                        help="stay in the machine's network namespace")
    parser.add_argument("--json", type=Path, help="write every run's raw results here")
    parser.add_argument("--callgrind-marks", action="store_true",
                        help="with --wrap 'valgrind --tool=callgrind ...': zero the UI process's "
                             "counters at the start of each 1,000-in-flight phase and dump them "
                             "at its end (callgrind_control), so a dump holds the burst alone")
    parser.add_argument("--wrap", help="command line to run each program under, e.g. "
                        "'valgrind --tool=callgrind' (loopback case; figures then mean little)")
    parser.add_argument("--smaps", type=Path,
                        help="keep every process's /proc/PID/smaps at the memory sample here")
    parser.add_argument("--report", type=Path, help="print the tables of a --json file and stop")
    args = parser.parse_args()

    if args.report:
        print_all(json.loads(args.report.read_text()))
        return

    if not args.shared_net:
        enter_own_network()
    if args.build:
        build(args)
    if args.smaps:
        args.smaps.mkdir(parents=True, exist_ok=True)
        SMAPS_FOLDER["path"] = args.smaps
    CALLGRIND_MARKS["on"] = args.callgrind_marks

    argvs = {spec: (args.wrap.split() if args.wrap else [])
             + program_argv(spec, args, URL, args.dev_build_dir / "tessaline")
             for spec in args.programs}
    net = args.net_runs > 0
    if net and not private_mount_available():
        log("distant-service case skipped: it needs root, unshare and a private mount namespace")
        net = False
    if net and not (args.https_build_dir / "tessaline").is_file() \
            and "tessaline" in args.net_programs:
        sys.exit(f"{args.https_build_dir / 'tessaline'} is missing: build it (see bench/README.md)"
                 " or pass --net-runs 0")
    for spec in args.programs:
        binary = program_argv(spec, args, URL, args.dev_build_dir / "tessaline")[0]
        if not Path(binary).is_file():
            sys.exit(f"{binary} is missing: build it (see bench/README.md)")

    config = {"sequential": args.sequential, "warmup": 100, "inflight": args.inflight,
              # A program run under a tool (--wrap) is many times slower: a stall is longer.
              "stallMs": 120_000 if args.wrap else 5000,
              "batches": args.batches, "idleMs": 2000, "startupOnly": args.memory_only,
              "payloadBytes": args.payload_bytes}
    wanted = frozenset({"startup", "idle", "finished"} if args.memory_only
                       else {"startup", "idle", "roundtrip", "finished"})
    collector = Collector()
    server = make_server(collector, config)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    xlog = open(os.environ.get("BENCH_XLOG", os.devnull), "w")
    displays = {}
    # Everything stops by itself once the deadline passes.
    watchdog = threading.Timer(args.deadline, lambda: os.kill(os.getpid(), signal.SIGTERM))
    watchdog.daemon = True
    watchdog.start()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("deadline reached"))
    results = {}
    try:
        for spec in dict.fromkeys([*args.programs, *(args.net_programs if net else [])]):
            displays[spec] = Xvfb(xlog)
        log(f"machine: {os.cpu_count()} cores; {time.strftime('%Y-%m-%d %H:%M')}; "
            f"network namespace: {'own' if os.environ.get(NETNS_MARK) else 'shared'}; "
            f"load average {os.getloadavg()[0]:.1f}")
        # Interleaved, so load from elsewhere on the machine hits both alike.
        results["loopback"] = interleaved(args.programs, argvs, displays, collector, args, wanted,
                                          args.runs)
        server.shutdown()
        server.server_close()
        server = None
        if net:
            log(f"distant service: {NET_URL}, {args.delay_ms:g} ms each way")
            results["delay_ms"] = args.delay_ms
            results["network"] = distant_service_case(args, args.net_programs, displays,
                                                      collector)
    finally:
        watchdog.cancel()
        for display in displays.values():
            display.stop()
        if server:
            server.shutdown()
            server.server_close()

    if args.json:
        args.json.write_text(json.dumps(results, indent=1))
    log("")
    print_all(results)


if __name__ == "__main__":
    main()
