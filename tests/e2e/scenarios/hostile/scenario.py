"""An attacker's page and cross-origin frame against both carriers: deep nesting, huge bodies,
texts, names and headers, JSON of millions of values, texts wide in UTF-8, floods and backlogs.
The program lives through all of it with bounded memory and log, step by step, and refused
commands keep getting their refusal."""

import threading

REFUSAL = "Command plugin:window|set_title not allowed by ACL"
BODY_TOO_LARGE = "request body too large: the limit is 33554432 bytes (32 MiB)"
MESSAGE_TOO_LARGE = "message too large: the limit is 33554432 bytes (32 MiB)"
HEAD_TOO_LARGE = "request head too large: the limit is 65536 bytes"
TOO_DEEP = "JSON nested deeper than 512 levels"
TOO_MANY_VALUES = "JSON holds more than 1048576 values"
MiB = 1 << 20
CARRIERS = ("ipc", "port")
# In the order the page runs them.
STEPS = ("deep", "hugeBodies", "dropped", "hugeTexts", "hugeNames", "flood", "jsonShapes",
         "wideText", "hugeHeader", "backlog")
# Per document the page and its frame send about 1.5 GiB: bodies of 40 MiB, 4 x 128 MiB,
# 16 x 24 MiB, 4 x 30 MiB and 30 MiB (wrong key), texts of 40 and 30 MiB and of 2^25 UTF-16
# units, two heads with a 48 MiB header. The native side reads one body at a time up to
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
# How far the UI process's resident memory may rise above its value at a step's start while
# the step runs (sampled every SAMPLE_SECONDS): the engine's copies of the step's largest input
# and the program's one input of at most 32 MiB, but no tree built from ten million JSON values
# (about 800 to 1000 MiB) and no unbounded queue. A 96 MiB UTF-8 copy of a text of 2^25 UTF-16
# units would come on top of the engine's 130 to 220 MiB for it: only sometimes past this.
STEP_RISE_ALLOWANCE = 256 * MiB
# Four 128 MiB bodies in flight at once: the engine copies each body before the program sees a
# byte of it (a bare engine peaks about 384 MiB over its start on this step), so this step keeps
# the peak allowance of the whole attack.
STEP_ALLOWANCES = {"hugeBodies": PEAK_ALLOWANCE}
SAMPLE_SECONDS = 0.05


def kib(value):
    return int(value.split()[0]) * 1024


def memory(t):
    fields = {}
    for line in open(f"/proc/{t.process.pid}/status"):
        key, _, value = line.partition(":")
        fields[key] = value.strip()
    return kib(fields["VmRSS"]), kib(fields["VmHWM"])


class StepMemory:
    """Samples the UI process's resident memory in the background while the page runs a step,
    between the page's /step/<carrier>/<step>/start and /end requests: each step's resident
    memory at its start, the highest sample while it ran, and at its end (bytes). Each step's
    start also resets the process's peak (VmHWM), so its exact peak over the step, transient
    copies between two samples included, is known too."""

    def __init__(self, t):
        self.t = t
        self.lock = threading.Lock()
        self.current = None
        self.steps = {}
        # The highest peak read before a reset: the attack's peak is the larger of this and the
        # process's peak at the end.
        self.highest = 0
        self.stopped = threading.Event()
        for carrier in CARRIERS:
            for step in STEPS:
                for phase, action in (("start", self.start), ("end", self.end)):
                    t.server.routes[f"/step/{carrier}/{step}/{phase}"] = (
                        lambda action=action, key=(carrier, step): action(key))
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def rss(self):
        try:
            return memory(self.t)[0]
        except (OSError, KeyError):  # the process has gone
            return None

    def sample(self):
        while not self.stopped.wait(SAMPLE_SECONDS):
            rss = self.rss()
            with self.lock:
                if self.current is not None and rss is not None:
                    self.current["peak"] = max(self.current["peak"], rss)

    def reset_peak(self):
        """True when the process's peak was reset to its resident memory."""
        try:
            self.highest = max(self.highest, memory(self.t)[1])
            with open(f"/proc/{self.t.process.pid}/clear_refs", "w") as file:
                file.write("5")
            return True
        except (OSError, KeyError):
            return False

    # The routes answer only once memory is read, so the page's step starts after it.
    def start(self, key):
        reset = self.reset_peak()
        rss = self.rss() or 0
        with self.lock:
            self.current = {"start": rss, "peak": rss, "reset": reset}
        return 200, {"Content-Type": "text/plain"}, "start"

    def end(self, key):
        try:
            rss, hwm = memory(self.t)
        except (OSError, KeyError):
            rss, hwm = 0, 0
        with self.lock:
            if self.current is not None:
                self.current["peak"] = max(self.current["peak"], rss)
                self.current["end"] = rss
                self.current["hwm"] = hwm if self.current["reset"] else None
                self.steps[key] = self.current
            self.current = None
        return 200, {"Content-Type": "text/plain"}, "end"

    def rise(self, key):
        """The highest sample over the step's start, or None when the step did not end."""
        with self.lock:
            figures = self.steps.get(key)
        return None if figures is None else figures["peak"] - figures["start"]

    def peak_rise(self, key):
        """The process's peak over the step's start, or None when it is not known."""
        with self.lock:
            figures = self.steps.get(key)
        if figures is None or figures["hwm"] is None:
            return None
        return figures["hwm"] - figures["start"]

    def peak(self):
        """The process's peak over the whole run so far."""
        try:
            return max(self.highest, memory(self.t)[1])
        except (OSError, KeyError):
            return self.highest

    def stop(self):
        self.stopped.set()
        self.thread.join(timeout=5)


def check_step_memory(t, steps):
    for carrier in CARRIERS:
        for step in STEPS:
            rise = steps.rise((carrier, step))
            allowance = STEP_ALLOWANCES.get(step, STEP_RISE_ALLOWANCE)
            t.check(rise is not None and rise < allowance,
                    f"{carrier}: while the {step} step ran the UI process rose less than "
                    f"{allowance // MiB} MiB over its start",
                    "the step did not end" if rise is None else f"rose {rise // MiB} MiB")


def check_carrier(t, results, carrier):
    t.expect_equal(results.get("crashed"), None, f"{carrier}: the attack ran to its end")
    t.check(results.get("before"), f"{carrier}: a refused command is refused before the attack")
    t.check(results.get("refusedAtEnd"), f"{carrier}: a refused command is refused after it")
    steps = results.get("steps", {})
    for step in STEPS:
        t.check(steps.get(step, {}).get("refusedAfter"),
                f"{carrier}: after the {step} step a refused command is still refused",
                repr(steps.get(step))[:500])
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

    shapes = steps.get("jsonShapes", {})
    t.expect_equal(shapes.get("frame"),
                   {"ok": {"over": [{"status": 500, "body": TOO_MANY_VALUES}] * 4,
                           "under": "failed"}},
                   f"{carrier}: four 30 MiB bodies of ten million empty objects are refused as "
                   f"JSON of too many values, one of a million with a wrong key gets no reply")
    t.expect_equal(shapes.get("console"), {"count": 2, "first": [TOO_MANY_VALUES] * 2},
                   f"{carrier}: of the messages of empty objects with a wrong key, the two of ten "
                   f"million are refused as too many values, the one of a million brings nothing")
    t.expect_equal(steps.get("wideText", {}).get("console"),
                   {"count": 1, "first": [MESSAGE_TOO_LARGE]},
                   f"{carrier}: 2^25 UTF-16 units of U+FFFF are a message too large")
    t.expect_equal(steps.get("hugeHeader", {}).get("frame"),
                   {"ok": {"status": 431, "body": HEAD_TOO_LARGE}},
                   f"{carrier}: a request with a 48 MiB header from the frame is answered 431")
    backlog = steps.get("backlog", {})
    t.expect_equal(backlog.get("frame"), {"ok": {"long": "failed"}},
                   f"{carrier}: a 30 MiB body with a wrong key ahead of a backlog gets no reply")
    t.expect_equal(backlog.get("console"), {"count": 0, "first": []},
                   f"{carrier}: a hundred thousand messages with a wrong key bring nothing back")
    print(f"# hostile: {carrier}: refused command answered after each step in "
          + ", ".join(f"{step} {steps.get(step, {}).get('refusedMs')} ms" for step in STEPS))


def run(t):
    t.require(t.wait_result("loaded"), "the page loaded")
    rss_before, peak_before = memory(t)
    step_memory = StepMemory(t)
    try:
        attacked(t, rss_before, peak_before, step_memory)
    finally:
        step_memory.stop()


def attacked(t, rss_before, peak_before, step_memory):
    t.server.routes["/go"] = (200, {"Content-Type": "text/plain"}, "go")
    # Bounds for a sanitized build on a busy machine, where the attack takes many minutes.
    ipc = t.require(t.wait_result("ipc", timeout=3600), "the attack over the ipc scheme finished")
    check_carrier(t, ipc, "ipc")
    steps = ipc.get("steps", {})
    t.expect_equal(steps.get("deep", {}).get("page"), {"ok": {"error": TOO_DEEP}},
                   "ipc: the page's own command nested 600 deep is refused as too deep")
    t.expect_equal(steps.get("hugeBodies", {}).get("page"), {"ok": {"error": BODY_TOO_LARGE}},
                   "ipc: the page's own 40 MiB command is refused as too large")
    t.expect_equal(steps.get("hugeHeader", {}).get("page"),
                   {"ok": {"status": 431, "body": HEAD_TOO_LARGE}},
                   "ipc: the page's own request with a 48 MiB header is answered 431")

    port = t.require(t.wait_result("port", timeout=3600),
                     "the attack over the message port finished")
    # The program gives back what the attack's input used before it answers the page's last
    # command, but the engine collects the script heaps it was asked to on its own collector's
    # next turn: memory is read once it is within the bound, or when the safety net runs out.
    if not t.sanitized:
        t.poll(lambda: memory(t)[0] - rss_before < RETAINED_ALLOWANCE, 30, interval=0.2)
    rss, peak = memory(t)[0], step_memory.peak()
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
        check_step_memory(t, step_memory)
    def shown(value):
        return "-" if value is None else f"{value // MiB}"

    print("# hostile: rise over each step's start, sampled / peak (MiB): " + ", ".join(
        f"{carrier} {step} {shown(step_memory.rise((carrier, step)))} / "
        f"{shown(step_memory.peak_rise((carrier, step)))}"
        for carrier in CARRIERS for step in STEPS))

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
