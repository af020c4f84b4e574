#!/usr/bin/env python3
"""Writes cmake/start-up-code.txt: the sections of the functions the program runs from exec until
the page is loaded and idle, which the link places first and together (cmake/StartUpCode.cmake).

The kernel maps a program's code 64 KiB at a time around each page first run, so start-up code
spread over the whole program keeps nearly all of it resident, though most of it (the command
path, the error paths, the window events) has not run yet and may never run.

It runs the development build once under callgrind through `bench/run.py --memory-only` (a real
window under Xvfb, the bench's loopback page), takes every function of the program that ran in
the UI process, and names each one's section in the build's object files. Run it again after
changes that move much code in or out of start-up; a function it does not name is only placed
with the rest, so a stale list costs memory, never behaviour.

    python3 bench/start_up_code.py --dev-build-dir build-bench-dev [--output cmake/start-up-code.txt]
"""

import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def run_under_callgrind(args, folder):
    command = [
        sys.executable, str(ROOT / "bench/run.py"), "--memory-only", "--runs", "1",
        "--warmup-runs", "0", "--net-runs", "0", "--programs", "tessaline",
        "--build-dir", str(args.build_dir), "--dev-build-dir", str(args.dev_build_dir),
        "--run-timeout", "180",
        "--wrap", f"valgrind --tool=callgrind --demangle=no --callgrind-out-file={folder}/cg.%p",
    ]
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
    """Every function section in the program's object files."""
    inputs = sorted(build_dir.glob("*.a")) + sorted(build_dir.glob("CMakeFiles/tessaline.dir/**/*.o"))
    sections = set()
    for path in inputs:
        listing = subprocess.run(["readelf", "-SW", str(path)], capture_output=True, text=True,
                                 check=True).stdout
        sections.update(re.findall(r"\] (\.text\.\S+)", listing))
    return sections


def sections_of(symbol, sections):
    """A function's own section. Complete and unified constructors and destructors may share their
    base object's section; static initialisers and `main` sit in `.text.startup`; the cold part the compiler
    split off a function (`name.cold`), in `.text.unlikely.name`, only when it ran itself."""
    if symbol.endswith(".cold"):
        candidates = [".text.unlikely." + symbol.removesuffix(".cold")]
    else:
        # A constructor or destructor may be kept from another object, under its other name.
        names = {symbol}
        for kind in "CD":
            names |= {re.sub(kind + r"[124](?=[EI])", kind + variant, symbol) for variant in "124"}
        candidates = [prefix + name for name in sorted(names)
                      for prefix in (".text.", ".text.startup.", ".text.hot.")]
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
    parser.add_argument("--output", type=Path, default=ROOT / "cmake/start-up-code.txt")
    args = parser.parse_args()

    program = str((args.dev_build_dir / "tessaline").resolve())
    with tempfile.TemporaryDirectory(prefix="start-up-code-") as folder:
        profile = run_under_callgrind(args, Path(folder))
        ran = functions_run(profile, program)
    sections = code_sections(args.dev_build_dir)
    chosen = []
    for symbol in ran:
        for section in sections_of(symbol, sections):
            if section not in chosen:
                chosen.append(section)
    if not chosen:
        sys.exit(f"no function of {program} was found in the profile")

    lines = [
        "# Written by bench/start_up_code.py: the sections of the functions that ran from exec until",
        "# the page was loaded and idle, in the order they first ran. cmake/StartUpCode.cmake links",
        "# them first and together in every build but Debug.",
    ]
    lines += chosen + [""]
    args.output.write_text("\n".join(lines))
    print(f"{args.output}: {len(chosen)} sections of {len(ran)} functions run")


if __name__ == "__main__":
    main()
