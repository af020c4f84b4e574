#!/usr/bin/env python3
"""Serves the sample page on 127.0.0.1:3001 and runs the program against it.

Usage: run_sample.py <development-tessaline> <screenshot.png>
       run_sample.py --check <screenshot.png>
With a DISPLAY the window opens there and the server runs until the program ends. Without one,
the program runs under Xvfb; once the window's pixels show the page's last paint (a strip along
the page's bottom edge turns green with the last answer), a screenshot of the window is saved
and the window is closed. --check says whether a saved screenshot shows the finished page.
"""

import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import run as e2e  # noqa: E402  (the test runner's server and X helpers)


# The colour of the page's bottom strip once every answer is shown (#1e8c3c).
DONE_STRIP = (0x1E, 0x8C, 0x3C)
# The window's pixels follow the page's paint a moment later; this bounds the wait for them.
PAINT_TIMEOUT = 30


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit, non-interlaced RGB or RGBA PNG, as
    ImageMagick's import writes them."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, header, compressed = 8, None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unsupported PNG (depth {depth}, colour type {colour})")
    channels = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(compressed), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up, corner = previous[x], previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))[2]
                line[x] = (line[x] + near) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def picture_state(picture):
    """Why a screenshot does not show the finished page, or None when it does: it is not blank
    and the bottom strip has the finished colour."""
    try:
        width, height, rows = read_png(picture)
    except (OSError, ValueError, zlib.error, struct.error) as error:
        return f"cannot read {picture}: {error}"
    colours = {rows[y][x] for x in range(0, width, 7) for y in range(0, height, 7)}
    if len(colours) < 8:
        return f"the picture is blank ({len(colours)} colours)"
    strip = rows[height - 3][width // 2]
    if strip != DONE_STRIP:
        return f"the page's answers are not shown yet (bottom strip {strip}, not {DONE_STRIP})"
    return None


def main():
    if sys.argv[1:2] == ["--check"]:
        problem = picture_state(Path(sys.argv[2]))
        print(problem or f"{sys.argv[2]} shows the page with its answers",
              file=sys.stderr if problem else sys.stdout)
        return 1 if problem else 0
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
        problem = take_screenshot(display, window[0], screenshot)
        if problem:
            print(f"The window did not show the page's answers: {problem}", file=sys.stderr)
            program.kill()
            return 1
        print(f"Screenshot of the window saved to {screenshot}", flush=True)
        e2e.send_wm_delete(display, int(window[0]))
        status = program.wait(timeout=30)
        print(f"The window was closed; the program ended with status {status}.")
        return status
    finally:
        xvfb.kill()
        xvfb.wait()


def take_screenshot(display, window, screenshot):
    """Saves pictures of the window until one shows the page's last paint; None once saved,
    else what the last picture lacked."""
    deadline = time.monotonic() + PAINT_TIMEOUT
    while True:
        subprocess.run(["import", "-display", display, "-window", window, str(screenshot)],
                       check=True)
        problem = picture_state(screenshot)
        if problem is None or time.monotonic() >= deadline:
            return problem
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
