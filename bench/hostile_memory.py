#!/usr/bin/env python3
"""Memory of the UI process under the hostile end-to-end attack.

Runs the pages of tests/e2e/scenarios/hostile (an attacker's page and cross-origin frame sending
about 3 GiB over both carriers) against a development build, through the end-to-end runner's
own set-up (Xvfb, private XDG folders, loopback server), and prints the UI process's resident
memory before the attack, its peak, and its resident memory at the answer to the page's last
small command and some seconds later; then, per step of the attack and carrier, how far the
sampled resident memory rose over its value at the step's start and how long the refused
command sent after the step took to be answered. Figures only: nothing is asserted here.
"""

import argparse
import importlib.util
import json
import shutil
import statistics
import sys
import time
import types
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
E2E = ROOT / "tests" / "e2e"
MiB = 1 << 20
# Seconds after the last answer at which memory is read again: what the engine frees later on
# its own (its collector's timers, its idle release of the script context) shows here.
LATER = (1, 5)


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


runner = load("e2e_runner", E2E / "run.py")
hostile = load("hostile_scenario", E2E / "scenarios" / "hostile" / "scenario.py")


def measure(t):
    t.require(t.wait_result("loaded"), "the page loaded")
    rss_before, peak_before = hostile.memory(t)
    step_memory = hostile.StepMemory(t)
    try:
        t.server.routes["/go"] = (200, {"Content-Type": "text/plain"}, "go")
        results = {carrier: t.require(t.wait_result(carrier, timeout=900),
                                      f"the attack over {carrier} finished")
                   for carrier in hostile.CARRIERS}
    finally:
        step_memory.stop()
    answered = time.monotonic()
    rss_after, peak = hostile.memory(t)
    peak = max(peak, step_memory.peak())
    figures = {"before": rss_before, "peak_before": peak_before, "after": rss_after, "peak": peak}
    for seconds in LATER:
        time.sleep(max(0.0, answered + seconds - time.monotonic()))
        figures[f"after_{seconds}s"] = hostile.memory(t)[0]
    figures = {key: value / MiB for key, value in figures.items()}
    for carrier in hostile.CARRIERS:
        steps = results[carrier].get("steps", {})
        for step in hostile.STEPS:
            for name, rise in (("rise", step_memory.rise((carrier, step))),
                               ("peak_rise", step_memory.peak_rise((carrier, step)))):
                figures[f"{carrier}/{step}/{name}"] = None if rise is None else rise / MiB
            figures[f"{carrier}/{step}/refused_ms"] = steps.get(step, {}).get("refusedMs")
    return figures


def run_once(binary, keep):
    test = runner.Test("hostile", binary, types.SimpleNamespace(),
                       lambda line: print("#   " + line, flush=True) if "FAIL" in line else None)
    try:
        test.start()
        return measure(test)
    except runner.CheckFailed:
        return None
    finally:
        test.stop()
        if not keep:
            shutil.rmtree(test.work, ignore_errors=True)


COLUMNS = [("before", "resident before"), ("peak", "peak"), ("after", "at the last answer")] + [
    (f"after_{s}s", f"{s} s later") for s in LATER]


def row(label, figures):
    return f"{label:<8}" + "".join(f"{figures[key]:>20.0f}" for key, _ in COLUMNS)


def shown(value):
    return "-" if value is None else f"{value:.0f}"


STEP_FIGURES = ("rise", "peak_rise", "refused_ms")


def step_rows(results):
    """Per step and carrier: the highest sampled resident memory and the peak over the step's
    start (MiB), and the time the refused command after the step took (ms): each run's
    figures, then the largest of each."""
    print("# per step: sampled rise over the step's start, MiB / peak rise, MiB / refused "
          "command answered after the step, ms (each run; max)")
    for carrier in hostile.CARRIERS:
        for step in hostile.STEPS:
            columns = [[r[f"{carrier}/{step}/{name}"] for r in results] for name in STEP_FIGURES]
            runs = " ".join(" / ".join(f"{shown(value):>5}" for value in run)
                            for run in zip(*columns))
            largest = " / ".join(
                shown(max((value for value in column if value is not None), default=None))
                for column in columns)
            print(f"{carrier + ' ' + step:<18}{runs}   max {largest}")


def main():
    runner.isolate_network()
    if runner.os.environ.get("TESSALINE_E2E_NETNS"):
        runner.loopback_up()
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("binary", help="path to a development build of tessaline")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", help="write every run's figures (MiB) to this file")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder")
    args = parser.parse_args()
    binary = str(Path(args.binary).resolve())

    results = []
    print(f"# UI process of {binary}, MiB")
    print(f"{'run':<8}" + "".join(f"{title:>20}" for _, title in COLUMNS), flush=True)
    for index in range(args.runs):
        figures = run_once(binary, args.keep)
        if figures is None:
            print(f"{index + 1:<8}the attack did not run to its end", flush=True)
            continue
        results.append(figures)
        print(row(str(index + 1), figures), flush=True)
    if not results:
        return 1
    for name, pick in (("median", statistics.median), ("max", max)):
        print(row(name, {key: pick(r[key] for r in results) for key, _ in COLUMNS}))
    retained = [r["after"] - r["before"] for r in results]
    print(f"# retained at the last answer: median {statistics.median(retained):.0f} MiB, "
          f"max {max(retained):.0f} MiB; peak rise: max "
          f"{max(r['peak'] - r['peak_before'] for r in results):.0f} MiB")
    step_rows(results)
    if args.json:
        Path(args.json).write_text(json.dumps({"binary": binary, "runs": results}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
