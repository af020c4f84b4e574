"""An attacker's page and cross-origin frame against both carriers: deep nesting, huge bodies,
texts and names, floods. The program lives through all of it with bounded memory and log, and
refused commands keep getting their refusal."""

REFUSAL = "Command plugin:window|set_title not allowed by ACL"
BODY_TOO_LARGE = "request body too large: the limit is 33554432 bytes (32 MiB)"
TOO_DEEP = "JSON nested deeper than 512 levels"
MiB = 1 << 20
# Per document the page and its frame send about 1.1 GiB: bodies of 40 MiB, 4 x 128 MiB and
# 16 x 24 MiB (wrong key) and texts of 40 MiB. The native side reads one body at a time up to
# the 32 MiB limit, fails dropped requests, and after every large input has the engine collect
# the script heap that held it and gives freed heap back, before it handles what comes next. So
# at the answer to the page's last small command the UI process holds at most about what its
# own limits let one command hold (the engine's copy of a 32 MiB input, the program's, and its
# parse), whatever the page sent: bounded at three such inputs, a few times what it holds in
# practice. Without the release the engine keeps the texts it received for as long as its
# collector waits. The figures themselves are measured by bench/hostile_memory.py.
RETAINED_ALLOWANCE = 3 * 32 * MiB
# The peak also holds the engine's own transient copies of the largest messages in flight
# (about twice a 128 MiB body, three times a 40 MiB text), which no embedder can refuse; a
# process that kept what was sent would pass twice this.
PEAK_ALLOWANCE = 1024 * MiB


def kib(value):
    return int(value.split()[0]) * 1024


def memory(t):
    fields = {}
    for line in open(f"/proc/{t.process.pid}/status"):
        key, _, value = line.partition(":")
        fields[key] = value.strip()
    return kib(fields["VmRSS"]), kib(fields["VmHWM"])


def check_carrier(t, results, carrier):
    t.expect_equal(results.get("crashed"), None, f"{carrier}: the attack ran to its end")
    t.check(results.get("before"), f"{carrier}: a refused command is refused before the attack")
    t.check(results.get("refusedAtEnd"), f"{carrier}: a refused command is refused after it")
    steps = results.get("steps", {})
    for step in ("deep", "hugeBodies", "dropped", "hugeTexts", "hugeNames", "flood"):
        t.check(steps.get(step, {}).get("refusedAfter"),
                f"{carrier}: after the {step} step a refused command is still refused",
                repr(steps.get(step)))
    frame = steps.get("hugeBodies", {}).get("frame", {})
    t.expect_equal(frame, {"ok": [{"status": 500, "body": BODY_TOO_LARGE}] * 4},
                   f"{carrier}: four 128 MiB bodies from the frame are answered as too large")
    t.expect_equal(steps.get("deep", {}).get("frame"),
                   {"ok": {"status": 500, "body": TOO_DEEP}},
                   f"{carrier}: a body nested a million levels deep is answered as too deep")
    t.expect_equal(steps.get("dropped", {}).get("frame"), {"ok": "every one failed without a reply"},
                   f"{carrier}: sixteen 24 MiB bodies with a wrong key get no reply and are let go")
    t.expect_equal(steps.get("flood", {}).get("frame"), {"ok": True},
                   f"{carrier}: a flood of malformed requests is answered, each with its error")


def run(t):
    t.require(t.wait_result("loaded"), "the page loaded")
    rss_before, peak_before = memory(t)
    t.server.routes["/go"] = (200, {"Content-Type": "text/plain"}, "go")
    ipc = t.require(t.wait_result("ipc", timeout=900), "the attack over the ipc scheme finished")
    check_carrier(t, ipc, "ipc")
    steps = ipc.get("steps", {})
    t.expect_equal(steps.get("deep", {}).get("page"), {"ok": {"error": TOO_DEEP}},
                   "ipc: the page's own command nested 600 deep is refused as too deep")
    t.expect_equal(steps.get("hugeBodies", {}).get("page"), {"ok": {"error": BODY_TOO_LARGE}},
                   "ipc: the page's own 40 MiB command is refused as too large")

    port = t.require(t.wait_result("port", timeout=900), "the attack over the message port finished")
    # The program gives back what the attack's input used before it answers the page's last
    # command, but the engine collects the script heaps it was asked to on its own collector's
    # next turn: memory is read once it is within the bound, or when the safety net runs out.
    if not t.sanitized:
        t.poll(lambda: memory(t)[0] - rss_before < RETAINED_ALLOWANCE, 30, interval=0.2)
    rss, peak = memory(t)
    check_carrier(t, port, "port")
    steps = port.get("steps", {})
    t.expect_equal(steps.get("deep", {}).get("page"), {"ok": {"pending": True, "consoleSaw": True}},
                   "port: the page's own command nested 600 deep reaches the console as too deep")
    t.expect_equal(steps.get("hugeBodies", {}).get("page"),
                   {"ok": {"pending": True, "consoleSaw": True}},
                   "port: the page's own 40 MiB message reaches the console as too large")

    figures = (f"resident {rss_before // MiB} MiB before the attack, {rss // MiB} MiB after; "
               f"peak {peak_before // MiB} MiB before, {peak // MiB} MiB after")
    print(f"# hostile: {figures}")
    if t.sanitized:
        # AddressSanitizer holds freed blocks in quarantine (256 MiB) and pads every block.
        print("# hostile: memory not checked in the sanitized run")
    else:
        t.check(rss - rss_before < RETAINED_ALLOWANCE,
                "once the attack is answered the UI process holds no more than its limits allow",
                figures)
        t.check(peak - peak_before < PEAK_ALLOWANCE,
                "the UI process's peak memory stayed far below what was sent", figures)

    stderr = t.stderr_text()
    requests = ipc.get("hostileRequests", 0) + port.get("hostileRequests", 0)
    longest = max((len(line) for line in stderr.splitlines()), default=0)
    # Two received values of at most 200 bytes, each byte at most four characters escaped.
    t.check(longest <= 2000, "every standard-error line is short", f"longest {longest}")
    t.check(len(stderr) <= 2000 * max(requests, 1),
            "standard error grew by a bounded amount per hostile request",
            f"{len(stderr)} bytes for {requests} requests")
    wrong_key = [line for line in stderr.splitlines() if "invoke key did not match" in line]
    t.check(any("(cut; " in line for line in wrong_key),
            "huge wrong-key values are shown cut", repr([line[:120] for line in wrong_key]))

    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window afterwards ends the program normally")
