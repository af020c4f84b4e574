#!/usr/bin/env python3
"""The program as `cmake --install` lays it out: installed into a temporary DESTDIR under /usr,
its desktop entry and software-centre record validated, its icons in the theme's folders, and
the installed binary run under Xvfb: window class, window icon, the page at the build's
production location (the end-to-end runner's loopback server), data folders named as before.

Usage: tests/e2e/installed/run.sh <release build folder> [--keep]
       tests/e2e/installed/run.sh --package <tessaline_VERSION_ARCH.deb>

With --package the Debian package itself is installed with apt-get (as root, or through sudo),
so a wrong dependency or path in it shows; its files are checked and /usr/bin/tessaline run the
same way, and the package is removed again, also when a check fails. A machine that already has
a tessaline package is left alone: the run fails rather than replace it.
"""

import os
import subprocess
import sys
import tempfile
from types import SimpleNamespace
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
import run as e2e  # noqa: E402  the loopback server, Xvfb and the runner's checks

IDENTIFIER = "com.tessaline.app"
ICON_FOLDERS = ["32x32", "128x128", "128x128@2"]


class InstalledTest(e2e.Test):
    """e2e.Test's display, private folders and checks, with this folder's page."""

    @property
    def scenario_folder(self):
        return HERE


def run_installed(t):
    try:
        t.start()
        result = t.require(t.wait_result("installed", timeout=60),
                           "the installed program loaded its production location")
        t.expect_equal(result, {"name": "installed", "location": "http://localhost:3001/desktop",
                                "api": "object"}, "the page and its page API")
        window = t.require(t.wait_window(), "the window is mapped")
        t.expect_equal(t.xprop(window, "WM_CLASS").strip(),
                       f'WM_CLASS(STRING) = "{IDENTIFIER}", "{IDENTIFIER}"',
                       "the window class is the identifier")
        icon = t.xprop(window, "_NET_WM_ICON")
        t.check("Icon (32 x 32)" in icon, "the window has its 32x32 icon", icon[:80])
        t.close_as_window_manager(window)
        t.expect_equal(t.wait_exit(), 0, "closing the window ends the program normally")
        for base in ("data", "cache"):
            t.check((t.work / base / "tessaline").is_dir() and
                    not (t.work / base / IDENTIFIER).exists(),
                    f"the program's {base} folder keeps the package name")
    except e2e.CheckFailed:
        pass
    finally:
        t.stop()


def validate(t, root):
    share = root / "usr" / "share"
    desktop = share / "applications" / f"{IDENTIFIER}.desktop"
    metainfo = share / "metainfo" / f"{IDENTIFIER}.metainfo.xml"
    t.check((root / "usr" / "bin" / "tessaline").is_file(), "the executable is in bin/")
    for folder in ICON_FOLDERS:
        icon = share / "icons" / "hicolor" / folder / "apps" / f"{IDENTIFIER}.png"
        t.check(icon.is_file(), f"the {folder} icon is installed")
    for command, what in ((["desktop-file-validate", str(desktop)], "the desktop entry"),
                          (["appstreamcli", "validate", "--no-net", "--pedantic", str(metainfo)],
                           "the software-centre record")):
        done = subprocess.run(command, capture_output=True, text=True)
        t.check(done.returncode == 0, f"{what} validates", (done.stdout + done.stderr).strip())
    entry = dict(line.split("=", 1) for line in desktop.read_text().splitlines() if "=" in line)
    t.expect_equal({key: entry.get(key) for key in ("Exec", "Icon", "StartupWMClass")},
                   {"Exec": "tessaline", "Icon": IDENTIFIER, "StartupWMClass": IDENTIFIER},
                   "the desktop entry starts the program and names its icon and window class")


def as_root(command):
    return command if os.geteuid() == 0 else ["sudo", "-n", *command]


def package_installed():
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tessaline"],
                            capture_output=True, text=True).stdout
    return "install ok installed" in status


def run_package(deb):
    """Installs the package, checks and runs what it installed, removes it."""
    if package_installed():
        print("a tessaline package is already installed here; not replacing it", file=sys.stderr)
        return 1
    t = InstalledTest("package", "/usr/bin/tessaline", SimpleNamespace(),
                      lambda line: print(line, flush=True))
    env = {**os.environ, "DEBIAN_FRONTEND": "noninteractive"}
    installed = subprocess.run(
        as_root(["apt-get", "install", "-y", "-qq", "--no-install-recommends", str(deb)]),
        env=env, capture_output=True, text=True)
    try:
        t.check(installed.returncode == 0 and package_installed(),
                "apt-get installs the package with its dependencies",
                (installed.stdout + installed.stderr).strip()[-2000:])
        if installed.returncode == 0:
            validate(t, Path("/"))
            listed = subprocess.run(["dpkg", "-L", "tessaline"], capture_output=True,
                                    text=True).stdout.split()
            t.check("/usr/bin/tessaline" in listed and
                    "/usr/share/applications/com.tessaline.app.desktop" in listed,
                    "the package owns the program and its desktop entry")
            run_installed(t)
    finally:
        removed = subprocess.run(as_root(["apt-get", "purge", "-y", "-qq", "tessaline"]),
                                 env=env, capture_output=True, text=True)
        t.check(removed.returncode == 0 and not Path("/usr/bin/tessaline").exists(),
                "removing the package takes the program away",
                (removed.stdout + removed.stderr).strip()[-2000:])
    print(f"{t.passed} passed, {t.failed} failed")
    if t.failed:
        print(f"# kept: {t.work}")
    else:
        subprocess.run(["rm", "-rf", str(t.work)])
    return 1 if t.failed else 0


def main():
    e2e.isolate_network()
    if os.environ.get("TESSALINE_E2E_NETNS"):
        e2e.loopback_up()
    if sys.argv[1] == "--package":
        return run_package(Path(sys.argv[2]).resolve())
    build = Path(sys.argv[1]).resolve()
    keep = "--keep" in sys.argv[2:]
    root = Path(tempfile.mkdtemp(prefix="tessaline-e2e-installed-"))
    subprocess.run(["cmake", "--install", str(build), "--prefix", "/usr"],
                   env={**os.environ, "DESTDIR": str(root)}, check=True, stdout=subprocess.DEVNULL)
    t = InstalledTest("installed", str(root / "usr" / "bin" / "tessaline"), SimpleNamespace(),
                      lambda line: print(line, flush=True))
    validate(t, root)
    run_installed(t)
    print(f"{t.passed} passed, {t.failed} failed")
    if t.failed or keep:
        print(f"# kept: {root} and {t.work}")
    else:
        subprocess.run(["rm", "-rf", str(root), str(t.work)])
    return 1 if t.failed else 0


if __name__ == "__main__":
    sys.exit(main())
