#!/usr/bin/env python3
"""What spell checking costs: the development build started with the desktop's language set to
American English (its dictionary installed: spelling on) and to the C locale (no language:
spelling never set up), runs interleaved. Prints medians of the wall time from exec to the page's
DOMContentLoaded, the CPU the program's processes used up to the page's load, and the CPU per
keystroke while a text with misspelt words is typed into a field; with a build configured with
TESSALINE_BENCH_MARKS, also how long setting the dictionaries up held the main thread, and when it
started after the page's commit. Asserts nothing.

Usage: bench/spelling.py BINARY [--runs N] [--keys N]
"""

import argparse
import json
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run as bench  # noqa: E402  (the benchmarks' own helpers)

PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>Spelling</title></head>
<body style="margin:0"><textarea id="field" spellcheck="true"
 style="position:absolute;left:0;top:0;width:1000px;height:600px"></textarea>
<script>
  const field = document.getElementById("field");
  const post = (body) => fetch("/result", {method: "POST", body: JSON.stringify(body)});
  document.addEventListener("DOMContentLoaded", () => {
    post({kind: "loaded", at: performance.timeOrigin + performance.now()});
  });
  window.addEventListener("load", () => { field.focus(); post({kind: "ready"}); });
  field.addEventListener("input", () => {
    if (field.value.endsWith("#")) post({kind: "typed", length: field.value.length});
  });
</script></body></html>"""
# Words with and without mistakes, typed as a user would, spaces and all.
TEXT = "the quick brwon fox jumsp over the lazy dgo and recieve teh mail "
LANGUAGES = {"on": "en_US", "off": "C"}


class Reports:
    def __init__(self):
        self.lock = threading.Condition()
        self.items = []

    def add(self, item):
        with self.lock:
            self.items.append(item)
            self.lock.notify_all()

    def wait(self, kind, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                found = next((r for r in self.items if r.get("kind") == kind), None)
                if found or time.monotonic() >= deadline:
                    return found
                self.lock.wait(0.2)


def serve(reports):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *arguments):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            self.send_response(204)
            self.end_headers()
            reports.add(json.loads(body))

    server = ThreadingHTTPServer((bench.HOST, bench.PORT), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def cpu_total(pid):
    return sum(bench.cpu_sample(pid).values())


def one_run(binary, spelling, keys, reports):
    with tempfile.TemporaryDirectory(prefix="tessaline-spelling-") as folder, \
            open(Path(folder) / "xvfb.log", "wb") as xlog:
        xvfb = bench.Xvfb(xlog)
        home = Path(folder) / "home"
        home.mkdir()
        env = bench.program_env(xvfb.display, home)
        env.update({"LANGUAGE": LANGUAGES[spelling], "LC_ALL": "C.UTF-8"})
        with reports.lock:
            reports.items = []
        started = time.time()
        marks_log = Path(folder) / "stderr.txt"
        with open(marks_log, "wb") as errors:
            program = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                                       stderr=errors)
        try:
            loaded = reports.wait("loaded", 60)
            ready = reports.wait("ready", 60)
            if not loaded or not ready:
                print(f"({spelling}) the page did not load", file=sys.stderr)
                return None
            startup_cpu = cpu_total(program.pid)
            text = (TEXT * (keys // len(TEXT) + 1))[:keys] + "#"
            before = cpu_total(program.pid)
            typed = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                    "^Tessaline$", "windowfocus", "--sync", "type", "--delay",
                                    "12", text],
                                   env={**env, "DISPLAY": xvfb.display}, capture_output=True,
                                   text=True, timeout=300)
            if not reports.wait("typed", 60):
                print(f"({spelling}) the text did not arrive: {typed.stderr.strip()}",
                      file=sys.stderr)
                return None
            typing_cpu = cpu_total(program.pid) - before
            marks = bench.read_marks(marks_log, started)
            result = {"startup_ms": (loaded["at"] / 1000 - started) * 1000,
                    "startup_cpu_ms": startup_cpu * 1000,
                      "cpu_per_key_us": typing_cpu / len(text) * 1e6}
            if "spelling-set" in marks:
                result["setup_ms"] = marks["spelling-set"] - marks["spelling-asked"]
                result["after_commit_ms"] = marks["spelling-asked"] - marks["load-committed"]
            return result
        finally:
            pids = bench.descendants(program.pid)
            bench.stop_process(program)
            bench.stop_leftovers(pids)
            xvfb.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=400)
    args = parser.parse_args()
    bench.enter_own_network()
    reports = Reports()
    server = serve(reports)
    results = {"on": [], "off": []}
    try:
        for index in range(args.runs + 1):  # the first pair warms the caches and is dropped
            for spelling in ("off", "on"):
                result = one_run(args.binary, spelling, args.keys, reports)
                if result is not None and index > 0:
                    results[spelling].append(result)
    finally:
        server.shutdown()
    print(f"{'spelling':<10}{'runs':>6}{'start-up ms':>14}{'CPU to load ms':>17}"
          f"{'CPU per key us':>17}")
    for spelling, runs in results.items():
        if not runs:
            continue
        medians = [statistics.median(r[key] for r in runs)
                   for key in ("startup_ms", "startup_cpu_ms", "cpu_per_key_us")]
        line = (f"{spelling:<10}{len(runs):>6}{medians[0]:>14.0f}{medians[1]:>17.0f}"
                f"{medians[2]:>17.0f}")
        if all("setup_ms" in r for r in runs):
            line += (f"   set-up {statistics.median(r['setup_ms'] for r in runs):.1f} ms, "
                     f"{statistics.median(r['after_commit_ms'] for r in runs):.1f} ms after the "
                     "commit")
        print(line)


if __name__ == "__main__":
    main()
