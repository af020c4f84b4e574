"""A cross-origin frame without the run's key posts messages of a million values: in the options,
as headers, as members of other names, and without a key at all. Nothing of such a message is
built, so the UI process's memory stays near what the texts themselves take, and a refused
command is still refused after each."""

import threading

MiB = 1 << 20
STEPS = ("values", "headers", "members", "noKey")
# How far the UI process's peak may rise over a step's start, by the length of the step's text.
# The engine holds copies of the text it hands over until its collector runs, and the program
# one UTF-8 copy while reading it: measured 8 to 38 MiB over the start, under four times the
# text. A tree of a million values costs 64 to 280 bytes a value, ten to thirty times the text
# (measured without the fix: 59 to 244 MiB, over this in each step). One message a step, so
# copies the collector has not yet taken from an earlier message never count.
def peak_rise_allowance(text_bytes):
    return 10 * text_bytes + 24 * MiB


def memory(pid):
    fields = {}
    for line in open(f"/proc/{pid}/status"):
        key, _, value = line.partition(":")
        fields[key] = int(value.split()[0]) * 1024 if value.strip().endswith("kB") else 0
    return fields["VmRSS"], fields["VmHWM"]


class StepPeaks:
    """The UI process's peak (VmHWM, reset at each step's start) over the step's start."""

    def __init__(self, t):
        self.t = t
        self.lock = threading.Lock()
        self.started = {}
        self.rises = {}
        for step in STEPS:
            t.server.routes[f"/step/{step}/start"] = lambda step=step: self.start(step)
            t.server.routes[f"/step/{step}/end"] = lambda step=step: self.end(step)

    # The routes answer once memory is read, so the page's step waits for it.
    def start(self, step):
        pid = self.t.process.pid
        with open(f"/proc/{pid}/clear_refs", "w") as file:
            file.write("5")
        with self.lock:
            self.started[step] = memory(pid)[0]
        return 200, {"Content-Type": "text/plain"}, "start"

    def end(self, step):
        _, peak = memory(self.t.process.pid)
        with self.lock:
            self.rises[step] = peak - self.started[step]
        return 200, {"Content-Type": "text/plain"}, "end"


def run(t):
    peaks = StepPeaks(t)
    results = t.require(t.wait_result("refused", timeout=600), "the page ran every step")
    t.expect_equal(results.get("crashed"), None, "the page's steps ran to the end")
    t.check(results.get("before"), "a refused command is refused before the frame's messages")
    steps = results.get("steps", {})
    for step in STEPS:
        figures = steps.get(step, {})
        t.check(figures.get("refusedAfter"), f"{step}: a refused command is still refused after it",
                repr(figures)[:300])
        rise = peaks.rises.get(step)
        shown = "-" if rise is None else f"{rise / MiB:.1f} MiB"
        print(f"# refused_input: {step}: {figures.get('messages')} texts of "
              f"{(figures.get('bytes') or 0) / MiB:.1f} MiB, peak rise {shown}")
        if t.sanitized:
            continue
        allowance = peak_rise_allowance(figures.get("bytes") or 0)
        t.check(rise is not None and rise < allowance,
                f"{step}: the UI process's peak rose less than {allowance // MiB} MiB, ten "
                f"times its text and 24 MiB, over the step's start", shown)
    if t.sanitized:
        print("# refused_input: memory not checked in the sanitized run")

    wrong_key = [line for line in t.stderr_text().splitlines() if "invoke key did not match" in line]
    t.expect_equal(len(wrong_key), 3, "each message with a wrong key wrote its one line")
    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
