#!/usr/bin/env python3
"""The automation build driven by the engine's WebDriver server through plain W3C WebDriver
calls over loopback HTTP, and a build without automation that ignores `--automation`.

Usage: run.py <automation build> [<development build without automation>]

Reuses the end-to-end runner's Xvfb, loopback server (127.0.0.1:3001, this folder's
desktop.html at /desktop) and network namespace. WebKitWebDriver starts the program itself,
through a wrapper that writes down its exit status.
"""

import base64
import importlib.util
import json
import os
import shlex
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

HERE = Path(__file__).resolve().parent
spec = importlib.util.spec_from_file_location("e2e_runner", HERE.parent / "run.py")
e2e = importlib.util.module_from_spec(spec)
spec.loader.exec_module(e2e)

LOCATION = "http://localhost:3001/desktop"
REFUSED = "Command plugin:app|name not allowed by ACL"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
CALL_TIMEOUT = 60  # a new session starts the program: the longest call
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class Driver:
    """W3C WebDriver over HTTP on a loopback port."""

    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=CALL_TIMEOUT) as response:
                return response.status, json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b'{"value": null}')["value"]

    def in_session(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)


DRIVER_TRIES = 5


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def listens(pid, port):
    """Whether process `pid` has a socket listening on 127.0.0.1:`port`, from /proc."""
    wanted = f"0100007F:{port:04X}"
    inodes = set()
    for line in Path("/proc/net/tcp").read_text().splitlines()[1:]:
        fields = line.split()
        if fields[1] == wanted and fields[3] == "0A":  # TCP_LISTEN
            inodes.add(f"socket:[{fields[9]}]")
    try:
        return any(os.readlink(fd) in inodes for fd in Path(f"/proc/{pid}/fd").iterdir())
    except OSError:
        return False


def start_driver(report, env, log):
    """WebKitWebDriver on a free loopback port, and a Driver for it, once it answers; (None,
    None) if it does not. The port is free when picked but another process can take it before
    the driver binds it: the driver then exits, and it is started again on another port."""
    for attempt in range(1, DRIVER_TRIES + 1):
        port = free_port()
        log.write(f"--- try {attempt}, port {port}\n".encode())
        log.flush()
        process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"], env=env,
            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            preexec_fn=e2e.die_with_parent)
        driver = Driver(port)

        def state():
            if process.poll() is not None:
                return "ended"
            # Only this driver's own socket counts: another server may hold the port.
            if not listens(process.pid, port):
                return None
            try:
                status, value = driver.call("GET", "/status")
            except OSError:
                return None
            return "ready" if status == 200 and value.get("ready") else None
        ready = poll(state, 30) == "ready"
        if ready or attempt == DRIVER_TRIES:
            break
        stop_driver(process)
        print(f"# webdriver: the driver did not start on port {port} (try {attempt})",
              flush=True)
    if not report.check(ready, "the driver is ready", f"{attempt} tries, see driver.txt"):
        stop_driver(process)
        return None, None
    return process, driver


def stop_driver(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)


def descendants(root):
    """Pids of the processes below `root`, from /proc."""
    parents = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            parents.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], [root]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def program_pids(driver_pid, binary):
    pids = []
    for pid in descendants(driver_pid):
        try:
            if os.readlink(f"/proc/{pid}/exe") == binary:
                pids.append(pid)
        except OSError:
            pass
    return pids


def png_size(data):
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def poll(probe, timeout, interval=0.1):
    return e2e.poll(probe, timeout, interval)


def private_environment(work, display):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("XDG_", "GDK_", "GTK_", "WEBKIT_", "TESSALINE_"))}
    for folder in ("config", "data", "cache", "state", "runtime"):
        path = work / folder
        path.mkdir(mode=0o700)
        env[f"XDG_{folder.upper()}_{'DIR' if folder == 'runtime' else 'HOME'}"] = str(path)
    (work / "home").mkdir()
    # The engine's default renderer: with WEBKIT_DISABLE_DMABUF_RENDERER a screenshot never
    # answers.
    env.update({"HOME": str(work / "home"), "DISPLAY": display, "NO_AT_BRIDGE": "1",
                "LIBGL_ALWAYS_SOFTWARE": "1", "GTK_THEME": "Adwaita",
                "GSETTINGS_BACKEND": "memory"})
    return env


def drive(report, binary, work, env, server):
    # The driver starts this wrapper, which starts the program and writes down its status.
    status_file = work / "status"
    wrapper = work / "tessaline-wrapper"
    stderr_file = shlex.quote(str(work / "stderr.txt"))
    # The status is written aside and renamed, so the file never shows up empty.
    status_aside = shlex.quote(str(work / "status.part"))
    wrapper.write_text(f'#!/bin/sh\n{shlex.quote(binary)} "$@" 2>{stderr_file}\n'
                       f'echo $? >{status_aside}\n'
                       f'mv {status_aside} {shlex.quote(str(status_file))}\n')
    wrapper.chmod(0o755)

    with open(work / "driver.txt", "wb") as log:
        driver_process, driver = start_driver(report, env, log)
    if driver_process is None:
        return
    try:
        status, value = driver.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(wrapper), "args": ["--automation"]}}}})
        if not report.check(status == 200, "a new session starts the program", str(value)):
            return
        driver.session = value["sessionId"]
        capabilities = value["capabilities"]
        report.equal((capabilities.get("browserName"), capabilities.get("browserVersion")),
                     ("Tessaline", "0.1"), "the session names the program and its version")
        pids = poll(lambda: program_pids(driver_process.pid, binary), 10)
        report.check(pids and len(pids) == 1, "one program runs under the driver", str(pids))

        report.equal(driver.in_session("GET", "/url"), (200, LOCATION), "the page location")
        report.equal(driver.in_session("GET", "/title"), (200, "Driven page"), "the page title")
        ready_result = server.wait(
            lambda: next((r for r in server.results if r.get("name") == "ready"), None), 30)
        report.equal(ready_result and (ready_result["driven"], ready_result["isHost"]),
                     (True, True), "the page knows it is driven and has the page API")

        status, element = driver.in_session("POST", "/element",
                                            {"using": "css selector", "value": "#press"})
        if report.equal(status, 200, "an element is found"):
            element_id = element[ELEMENT_KEY]
            report.equal(driver.in_session("POST", f"/element/{element_id}/click", {})[0], 200,
                         "the element is clicked")
            report.equal(driver.in_session("GET", f"/element/{element_id}/text"),
                         (200, "Pressed"), "the page reacted to the click")

        report.equal(driver.in_session("POST", "/execute/sync", {
            "script": "return window.__HOST__.core.isHost() && document.title", "args": []}),
            (200, "Driven page"), "a script runs in the page")
        report.equal(driver.in_session("POST", "/execute/async", {
            "script": "const done = arguments[arguments.length - 1]; window.askName().then(done);",
            "args": []}), (200, REFUSED), "a command through the page API is refused as usual")

        status, rect = driver.in_session("GET", "/window/rect")
        report.equal(status == 200 and rect["width"], 1200, "the window is 1200 wide")

        status, shot = driver.in_session("GET", "/screenshot")
        size = png_size(base64.b64decode(shot)) if status == 200 else None
        report.equal(size, (1200, 800), "a screenshot is a PNG of the 1200x800 page")

        status, _ = driver.call("DELETE", f"/session/{driver.session}")
        report.equal(status, 200, "the session is deleted")
        ended = poll(lambda: status_file.read_text().strip() if status_file.exists() else None, 30)
        report.equal(ended, "0", "the program ended with status 0")
    finally:
        for pid in program_pids(driver_process.pid, binary):
            os.kill(pid, 9)
        stop_driver(driver_process)


def without_automation(report, binary, work, env, server, display):
    """A build without automation given `--automation` runs as it does without it."""
    server.results.clear()
    program = subprocess.Popen(
        [binary, "--automation"], env={**env, "WEBKIT_DISABLE_DMABUF_RENDERER": "1"},
        stdout=subprocess.DEVNULL, stderr=open(work / "plain-stderr.txt", "wb"),
        stdin=subprocess.DEVNULL, preexec_fn=e2e.die_with_parent)
    try:
        ready_result = server.wait(
            lambda: next((r for r in server.results if r.get("name") == "ready"), None), 30)
        report.equal(ready_result and (ready_result["location"], ready_result["driven"]),
                     (LOCATION, False), "a build without automation ignores --automation")

        def window():
            out = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Tessaline$"],
                env={**os.environ, "DISPLAY": display}, capture_output=True, text=True,
                timeout=30).stdout.split()
            return int(out[0]) if out else None
        found = poll(window, 30)
        if report.check(found, "its window is mapped"):
            e2e.send_wm_delete(display, found)
        try:
            report.equal(program.wait(timeout=30), 0, "it ends with status 0 when closed")
        except subprocess.TimeoutExpired:
            report.check(False, "it ends when closed")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait(timeout=10)


def main():
    e2e.isolate_network()
    if os.environ.get("TESSALINE_E2E_NETNS"):
        e2e.loopback_up()
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    binary = str(Path(sys.argv[1]).resolve())
    plain = str(Path(sys.argv[2]).resolve()) if len(sys.argv) == 3 else None

    report = e2e.Checks("webdriver")
    work = Path(tempfile.mkdtemp(prefix="tessaline-e2e-webdriver-"))
    xvfb, display = e2e.start_xvfb(e2e.DEFAULT_SCREEN)
    server = e2e.Server(HERE, {})
    try:
        env = private_environment(work, display)
        drive(report, binary, work, env, server)
        if plain:
            without_automation(report, plain, work, env, server, display)
    except Exception as error:  # a broken step is a failure, not the end of the report
        report.check(False, "the run went to its end", repr(error))
    finally:
        server.stop()
        xvfb.kill()
        xvfb.wait(timeout=10)

    print(f"{report.passed} passed, {report.failed} failed")
    if report.failed:
        print(f"# output kept in {work}")
        for name in ("driver.txt", "stderr.txt", "plain-stderr.txt"):
            file = work / name
            if file.exists():
                print(f"# {name}:\n" + "\n".join(
                    "#   " + line for line in file.read_text(errors="replace").splitlines()[-20:]))
        return 1
    subprocess.run(["rm", "-rf", str(work)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
