#!/usr/bin/env python3
"""Instructions per command on the host's command path, counted by callgrind.

Runs `command_path CASE N` under `valgrind --tool=callgrind` for a small and a large N and
prints (Ir(large) - Ir(small)) / (large - small): what the commands themselves cost, with the
start-up (context, bridge, invoke key) cancelled out. Instruction counts do not depend on the
load of the machine, so two builds can be compared on a busy one.

Then, for each case, the functions that take the most of a command: per function, its Ir in
the large run less its Ir in the small run, per command, inclusive (a function with what it
calls; the harness's own frames left out) and self (its own instructions only).

Usage: command_path.py [--binary build-cmdbench/command_path] [--cases ipc port ...]
                       [--counts 100 1100] [--top 15] [--keep DIR] [--json FILE]
Exit status: 0 when every run finished and answered as expected, 1 otherwise.
"""

import argparse
import json
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

CASES = ["ipc", "port", "ipc-4k", "port-4k", "ipc-wrong-key-1m"]
# A 1 MiB body costs tens of ms natively and about 50 times that under callgrind.
DEFAULT_COUNTS = {"ipc-wrong-key-1m": (5, 25)}
RUN_TIMEOUT_S = 1800

TOTAL = re.compile(r"^(?:summary|totals):\s*(\d+)", re.MULTILINE)
# "  1,234 (12.34%)  file:function [object]"
FUNCTION_LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*?)(?:\s+\[[^\]]*\])?\s*$")


def callgrind(binary, case, count, out_file):
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}",
               str(binary), case, str(count)]
    done = subprocess.run(command, capture_output=True, text=True, timeout=RUN_TIMEOUT_S)
    if done.returncode != 0:
        sys.stderr.write(done.stdout + done.stderr)
        raise RuntimeError(f"{case} {count}: exit status {done.returncode}")
    text = Path(out_file).read_text(errors="replace")
    found = TOTAL.search(text)
    if not found:
        raise RuntimeError(f"{case} {count}: no total in {out_file}")
    return int(found.group(1))


def functions(out_file, inclusive):
    """Ir by function (as callgrind_annotate names it: source file and function)."""
    done = subprocess.run(
        ["callgrind_annotate", f"--inclusive={'yes' if inclusive else 'no'}", "--threshold=100",
         "--auto=no", str(out_file)],
        capture_output=True, text=True, check=True, timeout=RUN_TIMEOUT_S)
    by_name = {}
    for line in done.stdout.splitlines():
        match = FUNCTION_LINE.match(line)
        if not match or match.group(2) == "PROGRAM TOTALS":
            continue
        name = match.group(2)
        by_name[name] = by_name.get(name, 0) + int(match.group(1).replace(",", ""))
    return by_name


# Frames every command passes through that are the harness's or the C library's start.
HARNESS_FRAME = re.compile(
    r"^(?:main|\(below main\)|__libc_start_main.*|0x[0-9a-f]+)$"
    r"|\(anonymous namespace\)::(?:Harness|Loop|run_once|run_timed)\b")


def split(name):
    file_part, sep, function = name.partition(":")
    return (file_part, function) if sep else ("", name)


def is_harness(name):
    return bool(HARNESS_FRAME.search(split(name)[1]))


def short(name, width=120):
    """The function with its source file's base name and template arguments left out."""
    file_part, function = split(name)
    collapsed, depth = [], 0
    for char in function:
        if char == "<":
            depth += 1
            if depth == 1:
                collapsed.append("<>")
        elif char == ">" and depth:
            depth -= 1
        elif not depth:
            collapsed.append(char)
    name = f"{Path(file_part).name}:{''.join(collapsed)}" if file_part else "".join(collapsed)
    return name if len(name) <= width else name[: width - 3] + "..."


def ranking(small_file, large_file, commands, inclusive, top):
    before, after = functions(small_file, inclusive), functions(large_file, inclusive)
    ranked = sorted(((after[name] - before.get(name, 0), after[name], name) for name in after
                     if not (inclusive and is_harness(name))), reverse=True)[:top]
    return [{"function": name, "ir_per_command": diff / commands, "ir_large_run": total}
            for diff, total, name in ranked]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default="build-cmdbench/command_path")
    parser.add_argument("--cases", nargs="+", default=CASES, choices=CASES)
    parser.add_argument("--counts", nargs=2, type=int, metavar=("SMALL", "LARGE"),
                        help="N of the two runs, for every case (default 100 1100; 5 25 for "
                        "the 1 MiB case)")
    parser.add_argument("--top", type=int, default=15)
    parser.add_argument("--keep", metavar="DIR", help="keep the callgrind files in DIR")
    parser.add_argument("--json", metavar="FILE", help="also write the figures as JSON")
    args = parser.parse_args()

    binary = Path(args.binary)
    if not binary.is_file():
        sys.exit(f"{binary}: no such program (build the command_path target)")
    if not shutil.which("valgrind") or not shutil.which("callgrind_annotate"):
        sys.exit("valgrind and callgrind_annotate are needed")

    out_dir = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="command_path."))
    out_dir.mkdir(parents=True, exist_ok=True)
    results = {}
    try:
        for case in args.cases:
            small, large = args.counts or DEFAULT_COUNTS.get(case, (100, 1100))
            if large <= small:
                sys.exit("the second count must be larger")
            files = [out_dir / f"callgrind.{case}.{n}" for n in (small, large)]
            totals = [callgrind(binary, case, n, f) for n, f in zip((small, large), files)]
            per_command = (totals[1] - totals[0]) / (large - small)
            results[case] = {
                "counts": [small, large],
                "ir": totals,
                "ir_per_command": per_command,
                "top_inclusive": ranking(*files, large - small, True, args.top),
                "top_self": ranking(*files, large - small, False, args.top),
            }
            print(f"{case}: {per_command:,.0f} instructions per command "
                  f"(Ir {totals[0]:,} at N={small}, {totals[1]:,} at N={large})", flush=True)
    except (RuntimeError, subprocess.SubprocessError) as failure:
        print(f"command_path.py: {failure}", file=sys.stderr)
        return 1
    finally:
        if not args.keep:
            shutil.rmtree(out_dir, ignore_errors=True)

    for case, result in results.items():
        small, large = result["counts"]
        for kind in ("inclusive", "self"):
            print(f"\n{case}: top {args.top} functions by {kind} Ir per command "
                  f"((N={large} run - N={small} run) / {large - small}; "
                  f"then Ir in the N={large} run)")
            for entry in result[f"top_{kind}"]:
                print(f"{entry['ir_per_command']:>14,.0f} {entry['ir_large_run']:>15,}  "
                      f"{short(entry['function'])}")

    print("\n" + " | ".join(["case"] + list(results)))
    print(" | ".join(["instructions per command"] +
                     [f"{r['ir_per_command']:,.0f}" for r in results.values()]))
    if args.json:
        Path(args.json).write_text(json.dumps(results, indent=2) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
