"""The X server ends under the running program: it ends with a status that says failure and one
line on standard error naming the display, and leaves none of the engine's processes behind."""

import time

ENGINE_PROCESSES = ("WebKitWebProces", "WebKitNetworkP")  # as /proc/<pid>/comm cuts them
DISPLAY_LOST_STATUS = 1


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    t.require(t.wait_window(), "the window is mapped")
    def both_found():
        found = {p.pid: p.name for p in t.descendants(ENGINE_PROCESSES)}
        kinds = {kind for kind in ENGINE_PROCESSES for name in found.values()
                 if name.startswith(kind)}
        return found if len(kinds) == len(ENGINE_PROCESSES) else None

    engine = t.require(t.poll(both_found, 30), "the engine's web and network processes are found")

    display = t.display
    stopped = time.monotonic()
    t.stop_display()
    status = t.wait_exit()
    took = time.monotonic() - stopped
    # 1, as DESIGN.md documents: a failure, apart from the start-up and loop-fault status 101,
    # whose runs end with their exit steps.
    t.expect_equal(status, DISPLAY_LOST_STATUS,
                   f"the program ends with the status that says its display was lost (after "
                   f"{took:.2f} s)")
    lines = [line for line in t.stderr_text().splitlines() if "display" in line]
    t.expect_equal(lines, [f"Tessaline: lost the connection to the display {display}; ending"],
                   "one line on standard error names the display")

    left = t.poll(lambda: not any(t.process_running(pid, name) for pid, name in engine.items()), 30)
    took = time.monotonic() - stopped
    t.check(left, f"no engine process is left behind (all gone {took:.2f} s after the display)",
            repr({pid: name for pid, name in engine.items() if t.process_running(pid, name)}))
