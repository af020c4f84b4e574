"""Trust follows the document that committed: a foreign page in the window that starts a
navigation to the service and asks for the camera while it is pending is refused."""

import threading
from pathlib import Path

ENV = {"TESSALINE_MOCK_CAPTURE_DEVICES": "1"}
release = threading.Event()


def held_service_page():
    release.wait(timeout=30)
    body = (Path(__file__).parent / "desktop.html").read_bytes()
    return 200, {"Content-Type": "text/html; charset=utf-8"}, body


ROUTES = {"/service-slow": held_service_page}


def run(t):
    service = t.require(t.wait_result("service"), "the service page asked for the camera")
    t.expect_equal(service.get("camera"), "granted", "the service page gets the camera")
    foreign = t.require(t.wait_result("foreign"), "the foreign page asked for the microphone")
    t.expect_equal(foreign.get("microphone"), "NotAllowedError",
                   "a foreign page is refused the microphone")
    pending = t.require(t.wait_result("pending"),
                        "the foreign page asked again while a navigation to the service was pending")
    # The engine refuses a device request on its own while a main-frame navigation is pending
    # (a TypeError), before the host is asked, whichever frame asks; what matters here is that
    # the pending address grants nothing. The host's own rule for that moment, the committed
    # document, is queried directly in tests/engine (committed_origin_probe).
    t.check(pending.get("camera") in ("NotAllowedError", "TypeError"),
            "the foreign page is not granted the camera while the service address is pending",
            repr(pending))
    release.set()
    arrived = t.wait_result("arrived")
    t.expect_equal(arrived and arrived.get("path"), "/service-slow",
                   "the held navigation then reaches the service")

    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
