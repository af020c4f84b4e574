"""A closed standard error never ends the program: the host's lines go to a pipe whose reader
has gone, and the program lives on and ends with status 0 when closed. Lines come at the first
moment of main (the lifecycle trace), during start-up before the engine runs (a cache folder that
cannot be made private), from the running loop (requests with a wrong key), and from a second
start, whose only line says the program already runs (no session bus here)."""

import os
import subprocess

LAUNCH = False
ENV = {"TESSALINE_LIFECYCLE_TRACE": "1"}


def closed_pipe():
    """The writing end of a pipe nobody will ever read: every write fails with EPIPE."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end


def prepare(t):
    (t.work / "cache" / "tessaline").write_text("")


def run(t):
    write_end = closed_pipe()
    try:
        t.launch(stderr=write_end)
    finally:
        os.close(write_end)
    wrong = t.wait_result("wrongKeys")
    t.check(t.process.poll() is None or t.process.returncode == 0,
            "the program lived through its start-up lines", t.process.returncode)
    t.require(wrong, "the page sent its wrong-key requests")
    t.expect_equal(wrong["outcomes"], ["failed"] * 3, "each was dropped after its line")
    after = t.wait_result("after")
    t.require(after, "the program answered a command after writing to the closed pipe")
    t.check("not allowed by ACL" in after["refused"].get("error", ""),
            "the command got its refusal", after)
    window = t.require(t.wait_window(), "the window is mapped")

    write_end = closed_pipe()
    try:
        second = t.spawn([t.binary], stderr=write_end)
    finally:
        os.close(write_end)
    try:
        status = second.wait(timeout=30)
    except subprocess.TimeoutExpired:
        status = None
    t.expect_equal(status, 0, "a second start, its line lost, ends with status 0")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
