#!/usr/bin/env python3
"""Side-by-side figures for the bare WebKitGTK baseline and the tessaline
development build: start-up, command round trip over the `ipc` scheme and over
the message port, and memory. Prints medians and tessaline/baseline ratios;
asserts nothing about timings."""

import argparse
import json
import os
import select
import shutil
import signal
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
    table = children_map()
    others = [p for kids in table.values() for p in kids
              if p not in ours and comm(p).startswith("WebKit")]
    return {"total_kib": sum(part[1] for part in parts),
            "rss_kib": sum(part[2] for part in parts),
            "private_kib": sum(part[3] for part in parts),
            "other_webkit_processes": len(others),
            "processes": [[name, pss] for name, pss, _, _ in parts]}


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


class Collector:
    """What the page posts, plus the memory sample taken when it is idle."""

    def __init__(self):
        self.lock = threading.Condition()
        self.reports = []
        self.pid = None

    def reset(self, pid):
        with self.lock:
            self.reports = []
            self.pid = pid

    def add(self, report):
        if report.get("kind") == "idle" and self.pid is not None:
            report["memory"] = memory_sample(self.pid)
        if report.get("kind") == "mark" and self.pid is not None:
            report["cpu"] = cpu_sample(self.pid)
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


def make_server(collector, config):
    page = PAGE.read_text().replace("/*CONFIG*/ {}", json.dumps(config))

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            parts = urlsplit(self.path)
            if parts.path != "/desktop":
                self.send_error(404)
                return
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

    server = ThreadingHTTPServer((HOST, PORT), Handler)
    server.daemon_threads = True
    return server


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


def run_once(name, argv, display, collector, timeout, inflight):
    home = Path(tempfile.mkdtemp(prefix=f"bench-{name}-"))
    env = program_env(display, home)
    logpath = home / "program.log"
    result = {"program": name}
    with open(logpath, "w") as logfile:
        exec_at = time.time()
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=logfile,
                                stderr=subprocess.STDOUT, start_new_session=True)
        collector.reset(proc.pid)
        wanted = {"startup", "idle", "roundtrip", "finished"}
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
        elif kind == "idle":
            result["memory"] = report["memory"]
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
    "ipc_rate": ("scheme", "medianRate"),
    "ipc_cpu_ui": ("scheme", "cpu_ms", "ui"),
    "ipc_cpu_web": ("scheme", "cpu_ms", "web"),
    "ipc_cpu_net": ("scheme", "cpu_ms", "network"),
    "port_us": ("port", "medianUs"),
    "port_rate": ("port", "medianRate"),
    "port_cpu_ui": ("port", "cpu_ms", "ui"),
    "port_cpu_web": ("port", "cpu_ms", "web"),
    "rss_mib": ("memory", "rss_kib"),
}


def value_at(result, key):
    value = result
    for step in PATHS[key]:
        value = value.get(step) if isinstance(value, dict) else None
    return value / 1024 if value is not None and key == "rss_mib" else value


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
    ("ipc_rate", "ipc scheme, 1,000 in flight (commands/s)", "{:,.0f}"),
    ("ipc_cpu_ui", "  CPU ms per 1,000 in flight: program", "{:.0f}"),
    ("ipc_cpu_web", "  CPU ms per 1,000 in flight: web process", "{:.0f}"),
    ("ipc_cpu_net", "  CPU ms per 1,000 in flight: network process", "{:.0f}"),
    ("port_us", "message port round trip, sequential (us)", "{:.0f}"),
    ("port_rate", "message port, 1,000 in flight (commands/s)", "{:,.0f}"),
    ("port_cpu_ui", "  CPU ms per 1,000 in flight: program", "{:.0f}"),
    ("port_cpu_web", "  CPU ms per 1,000 in flight: web process", "{:.0f}"),
    ("pss_mib", "memory, PSS of all processes (MiB)", "{:.0f}"),
    ("pss_alone", "  samples with no other WebKit program running", "{}"),
    ("rss_mib", "memory, RSS of all processes, summed (MiB)", "{:.0f}"),
]


def print_table(results):
    names = list(results)
    summary = {name: figures(runs) for name, runs in results.items()}
    pair = len(names) == 2
    paired = paired_ratios(*results.values()) if pair else {}
    head = f"{'':48}" + "".join(f"{n:>12}" for n in names)
    if pair:
        head += f"{'ratio':>9}{'paired':>9}"
    log(head)
    for key, label, fmt in ROWS:
        line = f"{label:48}"
        values = [summary[n][key] for n in names]
        line += "".join(f"{(fmt.format(v) if v is not None else '-'):>12}" for v in values)
        if pair and None not in values and values[0] and key != "pss_alone":
            line += f"{values[1] / values[0]:>9.2f}"
            if paired.get(key) is not None:
                line += f"{paired[key]:>9.2f}"
        log(line)
    log(f"{'runs (complete)':48}"
        + "".join(f"{summary[n]['runs']:>8} ({summary[n]['complete']})" for n in names))
    if pair:
        log("ratio: tessaline/baseline of the medians; paired: median of the per-run ratios")


def describe(result):
    parts, notes = [], []
    if "startup_ms" in result:
        parts.append(f"start-up {result['startup_ms']:.0f} ms "
                     f"(Date.now {result['startup_date_ms']:.0f})")
    for name in ("scheme", "port"):
        c = result.get(name)
        if not c:
            continue
        parts.append(f"{'ipc' if name == 'scheme' else 'port'} {c['medianUs']:.0f} us "
                     f"[p10 {c['p10Us']:.0f}, p90 {c['p90Us']:.0f}], {c['medianRate']:,.0f}/s"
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
        procs = ", ".join(f"{c} {k / 1024:.0f}" for c, k in result["memory"]["processes"])
        m = result["memory"]
        parts.append(f"PSS {m['total_kib'] / 1024:.0f} MiB ({procs}), "
                     f"RSS {m['rss_kib'] / 1024:.0f}, private {m['private_kib'] / 1024:.0f}, "
                     f"{m['other_webkit_processes']} other WebKit processes")
    if "error" in result:
        notes.append(f"FAILED: {result['error']}")
        notes.append("program output (tail):\n" + result["log"])
    return f"{result['program']}: " + "; ".join(parts) + "".join(f"\n    {n}" for n in notes)


# --------------------------------------------------------------------- main


def enter_own_network():
    """Re-runs this script in a fresh network namespace, so port 3001 and the
    X display sockets never collide with other runs on the machine."""
    if os.environ.get(NETNS_MARK) or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return
    os.environ[NETNS_MARK] = "1"
    script = 'ip link set lo up && exec "$@"'
    os.execvp("unshare", ["unshare", "-n", "sh", "-c", script, "sh",
                          sys.executable, *sys.argv])


def build(args):
    jobs = str(args.jobs)
    subprocess.run(["cmake", "-S", str(REPO), "-B", str(args.build_dir), "-G", "Ninja",
                    "-DTESSALINE_TESTS=OFF", "-DTESSALINE_WERROR=ON"], check=True)
    subprocess.run(["cmake", "--build", str(args.build_dir), "--target", "bench_baseline",
                    "-j", jobs], check=True)
    if "tessaline" in args.programs:
        subprocess.run(["cmake", "-S", str(REPO), "-B", str(args.dev_build_dir), "-G", "Ninja",
                        "-DTESSALINE_DEVELOPMENT=ON", "-DTESSALINE_TESTS=OFF",
                        "-DTESSALINE_WERROR=ON"], check=True)
        subprocess.run(["cmake", "--build", str(args.dev_build_dir), "--target", "tessaline",
                        "-j", jobs], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=5, help="measured runs per program")
    parser.add_argument("--warmup-runs", type=int, default=1, help="runs discarded first")
    parser.add_argument("--programs", nargs="+", default=["baseline", "tessaline"],
                        choices=["baseline", "tessaline"])
    parser.add_argument("--build-dir", type=Path, default=REPO.parent / "build-bench")
    parser.add_argument("--dev-build-dir", type=Path, default=REPO.parent / "build-bench-dev")
    parser.add_argument("--build", action="store_true", help="build both programs first")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--sequential", type=int, default=1000, help="timed sequential commands")
    parser.add_argument("--inflight", type=int, default=1000, help="commands in flight per batch")
    parser.add_argument("--batches", type=int, default=5, help="in-flight batches per run")
    parser.add_argument("--run-timeout", type=float, default=120, help="seconds per run")
    parser.add_argument("--deadline", type=float, default=1800, help="seconds for everything")
    parser.add_argument("--shared-net", action="store_true",
                        help="stay in the machine's network namespace")
    parser.add_argument("--json", type=Path, help="write every run's raw results here")
    parser.add_argument("--report", type=Path, help="print the table of a --json file and stop")
    args = parser.parse_args()

    if args.report:
        print_table(json.loads(args.report.read_text()))
        return

    if not args.shared_net:
        enter_own_network()
    if args.build:
        build(args)

    binaries = {"baseline": [str(args.build_dir / "bench_baseline"), URL],
                "tessaline": [str(args.dev_build_dir / "tessaline")]}
    for name in args.programs:
        if not Path(binaries[name][0]).is_file():
            sys.exit(f"{binaries[name][0]} is missing: build it (see bench/README.md)")

    config = {"sequential": args.sequential, "warmup": 100, "inflight": args.inflight,
              "batches": args.batches, "idleMs": 2000}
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
    results = {name: [] for name in args.programs}
    try:
        for name in args.programs:
            displays[name] = Xvfb(xlog)
        log(f"machine: {os.cpu_count()} cores; {time.strftime('%Y-%m-%d %H:%M')}; "
            f"network namespace: {'own' if os.environ.get(NETNS_MARK) else 'shared'}")
        # Interleaved, so load from elsewhere on the machine hits both alike.
        for index in range(args.warmup_runs + args.runs):
            for name in args.programs:
                result = run_once(name, binaries[name], displays[name].display, collector,
                                  args.run_timeout, args.inflight)
                warm = index < args.warmup_runs
                log(("warm-up " if warm else f"run {index - args.warmup_runs + 1} ")
                    + describe(result))
                if not warm:
                    results[name].append(result)
    finally:
        watchdog.cancel()
        for display in displays.values():
            display.stop()
        server.shutdown()
        server.server_close()

    if args.json:
        args.json.write_text(json.dumps(results, indent=1))
    log("")
    print_table(results)


if __name__ == "__main__":
    main()
