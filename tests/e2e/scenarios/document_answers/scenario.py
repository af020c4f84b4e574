"""Answers and console errors reach only the document that asked: a chain of documents keeps
commands in flight on the message port as it leaves, for a foreign origin and back and on
same-origin reloads, and each next document counts what reaches it unasked."""

import threading
from pathlib import Path

STEPS = 18
# Each next document is held back until the leaving one asks for it, having had answers while
# its navigation was pending: the commit then comes while its commands stream.
released = threading.Semaphore(0)


def held(file):
    def route():
        released.acquire(timeout=60)
        body = (Path(__file__).parent / file).read_bytes()
        return 200, {"Content-Type": "text/html; charset=utf-8"}, body
    return route


def release():
    released.release()
    return 204, {}, b""


ROUTES = {"/next-service": held("desktop.html"), "/next-foreign": held("foreign.html"),
          "/release": release}


def run(t):
    departures = {0: "service to foreign", 1: "foreign to service", 2: "service reload"}
    unasked_total = 0
    for step in range(STEPS + 1):
        doc = t.require(t.wait_result(f"doc-{step}", timeout=120), f"document {step} reported")
        t.expect_equal(doc.get("crashed"), None, f"document {step} ran its checks to the end")
        expected_origin = "http://127.0.0.1:3001" if step % 3 == 1 else "http://localhost:3001"
        t.expect_equal(doc.get("origin"), expected_origin, f"document {step} is on its origin")
        t.check(doc.get("ownAnswered") is True,
                f"document {step} gets the answers to its own commands", repr(doc))
        t.check(doc.get("ownConsoleError") is True,
                f"document {step} gets the console error for its own malformed text", repr(doc))
        unasked = doc.get("unasked") or {}
        count = unasked.get("answers", 0) + unasked.get("events", 0) + unasked.get("consoleErrors", 0)
        unasked_total += count
        if step > 0:
            left = t.wait_result(f"left-{step - 1}", timeout=30) or {}
            in_flight = left.get("sent", 0) - left.get("answered", 0)
            how = departures[(step - 1) % 3]
            t.check(in_flight > 0, f"the departure {step - 1} ({how}) left commands in flight",
                    repr(left))
            t.check(count == 0,
                    f"after the departure {step - 1} ({how}) nothing unasked ran in document {step}",
                    f"{unasked}; the document before left with {in_flight} of "
                    f"{left.get('sent')} commands unanswered")
    t.check(unasked_total == 0, f"in all, {unasked_total} answers, events or errors ran unasked")

    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
