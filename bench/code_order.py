#!/usr/bin/env python3
"""Writes cmake/code-order.txt: the sections of the functions an ordinary run of the program runs,
which the link places first and together (cmake/CodeOrder.cmake).

The kernel maps a program's code 64 KiB at a time around each page that runs, so the code a run
needs, spread over the whole program, kept nearly all of it resident, though much of it (error
paths, limits met only by hostile input, events that did not happen) never runs. The list names,
in this order:

1. the functions that run from exec until the page is loaded and idle;
2. those that run besides once the page sends commands over both carriers and navigates.

So an idle window keeps only the first group resident, and a working one the two.

It runs the development build under callgrind through `bench/run.py` (a real window under Xvfb,
the bench's loopback page) twice: start-up only, then with a few hundred commands. Run it again
after changes that move much code in or out of those paths; a function it does not name is only
placed with the rest, so a stale list costs memory, never behaviour.

    python3 bench/code_order.py --dev-build-dir build-bench-dev [--output cmake/code-order.txt]
"""

import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def run_under_callgrind(args, folder, with_commands):
    command = [
        sys.executable, str(ROOT / "bench/run.py"), "--runs", "1", "--warmup-runs", "0",
        "--net-runs", "0", "--programs", "tessaline",
        "--build-dir", str(args.build_dir), "--dev-build-dir", str(args.dev_build_dir),
        "--run-timeout", "600",
        "--wrap", f"valgrind --tool=callgrind --demangle=no --callgrind-out-file={folder}/cg.%p",
    ]
    command += (["--sequential", "100", "--inflight", "100", "--batches", "1"] if with_commands
                else ["--memory-only"])
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    # The UI process started first; the other files are its forks before they ran another program.
    files = sorted(folder.glob("cg.*"), key=lambda f: int(f.suffix[1:]))
    if not files:
        sys.exit("callgrind wrote no profile")
    return files[0]


def functions_run(profile, program):
    """Symbols of `program` that ran, in the order the profile first names them."""
    objects, functions = {}, {}
    current_object = None
    ran = []
    seen = set()
    for line in profile.read_text(errors="replace").splitlines():
        match = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if match:
            if match.group(3):
                objects[match.group(2)] = match.group(3)
            if match.group(1) == "ob":
                current_object = objects[match.group(2)]
            continue
        match = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if match:
            if match.group(3):
                functions[match.group(2)] = match.group(3)
            name = functions[match.group(2)]
            if match.group(1) == "fn" and current_object == program and name not in seen:
                seen.add(name)
                ran.append(name)
    return ran


def code_sections(build_dir):
    """Every function section in the program's object files, and of those in `.text.unlikely`,
    the ones that hold a whole function (which its object's compiler took for cold) rather than
    the cold part split off one."""
    inputs = sorted(build_dir.glob("*.a")) + sorted(build_dir.glob("CMakeFiles/tessaline.dir/**/*.o"))
    sections, whole_cold = set(), set()
    for path in inputs:
        listing = subprocess.run(["readelf", "-SsW", str(path)], capture_output=True, text=True,
                                 check=True).stdout
        by_index = {}
        for line in listing.splitlines():
            if line.startswith("File: "):
                by_index = {}
                continue
            header = re.match(r"\s*\[\s*(\d+)\] (\S+)", line)
            if header:
                by_index[header.group(1)] = header.group(2)
                if header.group(2).startswith(".text."):
                    sections.add(header.group(2))
                continue
            symbol = re.match(r"\s*\d+: \S+\s+\d+ FUNC\s+\S+\s+\S+\s+(\d+) (\S+)$", line)
            if symbol and by_index.get(symbol.group(1)) == ".text.unlikely." + symbol.group(2):
                whole_cold.add(by_index[symbol.group(1)])
    return sections, whole_cold


def sections_of(symbol, sections, whole_cold):
    """A function's own section. Complete and unified constructors and destructors may share their
    base object's section; static initialisers and `main` sit in `.text.startup`; an object may have
    put a whole function in `.text.unlikely`; the cold part the compiler split off a function
    (`name.cold`) is only taken when it ran itself."""
    if symbol.endswith(".cold"):
        candidates = [".text.unlikely." + symbol.removesuffix(".cold")]
    else:
        # A constructor or destructor may be kept from another object, under its other name.
        names = {symbol}
        for kind in "CD":
            names |= {re.sub(kind + r"[124](?=[EI])", kind + variant, symbol) for variant in "124"}
        candidates = [prefix + name for name in sorted(names)
                      for prefix in (".text.", ".text.startup.", ".text.hot.")]
        candidates += [section for section in (".text.unlikely." + name for name in sorted(names))
                       if section in whole_cold]
    found = []
    for candidate in candidates:
        if candidate in sections and candidate not in found:
            found.append(candidate)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build-bench")
    parser.add_argument("--dev-build-dir", type=Path, default=ROOT / "build-bench-dev")
    parser.add_argument("--output", type=Path, default=ROOT / "cmake/code-order.txt")
    args = parser.parse_args()

    program = str((args.dev_build_dir / "tessaline").resolve())
    groups = []
    for with_commands in (False, True):
        with tempfile.TemporaryDirectory(prefix="code-order-") as folder:
            groups.append(functions_run(run_under_callgrind(args, Path(folder), with_commands),
                                        program))
    sections, whole_cold = code_sections(args.dev_build_dir)
    chosen = []
    counts = []
    for group in groups:
        before = len(chosen)
        for symbol in group:
            for section in sections_of(symbol, sections, whole_cold):
                if section not in chosen:
                    chosen.append(section)
        counts.append(len(chosen) - before)
    if not counts[0]:
        sys.exit(f"no function of {program} was found in the profile")

    lines = [
        "# Written by bench/code_order.py: the sections of the functions an ordinary run runs, in the",
        "# order they first ran: from exec until the page was loaded and idle, then those that ran",
        "# besides once it sent commands over both carriers and navigated. cmake/CodeOrder.cmake",
        "# links them first and together in every build but Debug.",
    ]
    lines += chosen + [""]
    args.output.write_text("\n".join(lines))
    print(f"{args.output}: {counts[0]} sections run at start-up, {counts[1]} more with commands")


if __name__ == "__main__":
    main()
