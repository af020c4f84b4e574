#!/usr/bin/env python3
"""Serves the sample page on 127.0.0.1:3001 and runs the program against it.

Usage: run_sample.py <development-tessaline> <screenshot.png>
With a DISPLAY the window opens there and the server runs until the program ends. Without one,
the program runs under Xvfb; once the page has painted, a screenshot of the window is saved
and the window is closed.
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import run as e2e  # noqa: E402  (the test runner's server and X helpers)


def main():
    binary, screenshot = sys.argv[1], Path(sys.argv[2])
    try:
        server = e2e.Server(ROOT / "scripts" / "sample", {})
    except OSError as error:
        print(f"Cannot serve on 127.0.0.1:{e2e.PORT}: {error.strerror}. "
              "Is another server using the port?", file=sys.stderr)
        return 1
    print("Serving the sample page on http://localhost:3001/desktop", flush=True)
    try:
        if os.environ.get("DISPLAY"):
            return subprocess.call([binary])
        return run_headless(binary, server, screenshot)
    finally:
        server.stop()


def run_headless(binary, server, screenshot):
    xvfb, display = e2e.start_xvfb((1920, 1080))
    try:
        work = Path(tempfile.mkdtemp(prefix="tessaline-run-"))
        env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1")
        env.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
        env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
        for folder in ("config", "data", "cache", "state"):
            env[f"XDG_{folder.upper()}_HOME"] = str(work / folder)
        print(f"No display: running under Xvfb on {display}", flush=True)
        program = subprocess.Popen([binary], env=env, preexec_fn=e2e.die_with_parent)
        ready = server.wait(
            lambda: next((r for r in server.results if r.get("name") == "ready"), None), 60)
        window = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Tessaline$"], env=env,
            capture_output=True, text=True).stdout.split()
        if ready is None or not window:
            print("The page did not load in time.", file=sys.stderr)
            program.kill()
            return 1
        screenshot.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-display", display, "-window", window[0], str(screenshot)],
                       check=True)
        print(f"Screenshot of the window saved to {screenshot}", flush=True)
        e2e.send_wm_delete(display, int(window[0]))
        status = program.wait(timeout=30)
        print(f"The window was closed; the program ended with status {status}.")
        return status
    finally:
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
