"""Website data is persistent and private: cookies and storage survive a restart, and only the
user can open the folders holding them and the cached pages."""

import os
import shutil
import stat


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def close_and_end(t, when):
    window = t.require(t.wait_window(), f"the window is mapped ({when})")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, f"the {when} run ends normally")


def run(t):
    data = t.work / "data" / "tessaline"
    cookies = data / "cookies.sqlite"
    cache = t.work / "cache" / "tessaline"
    private = [(data, 0o700, "the data folder"), (cookies, 0o600, "the cookie file"),
               (cache, 0o700, "the cache folder")]

    first = t.require(t.wait_result("run 1"), "the first run stored its data")
    t.expect_equal(first, {"name": "run 1", "cookie": False, "storage": False},
                   "the first run starts with no data")
    close_and_end(t, "first")
    # The window class is the identifier; the engine's folders keep the package name.
    for base in ("data", "cache"):
        t.check(not (t.work / base / "com.tessaline.app").exists(),
                f"the engine keeps its {base} under {base}/tessaline")
    for path, expected, what in private:
        t.expect_equal(oct(mode(path)), oct(expected), f"{what} is created private")

    # Made readable by others as an older build left them: the next start takes that back.
    for path, _, _ in private:
        os.chmod(path, 0o644 if path.is_file() else 0o755)
    t.restart()
    second = t.require(t.wait_result("run 2"), "the second run loaded")
    t.expect_equal(second, {"name": "run 2", "cookie": True, "storage": True},
                   "the cookie and local storage were kept")
    for path, expected, what in private:
        t.expect_equal(oct(mode(path)), oct(expected), f"{what} open to others is made private")
    close_and_end(t, "second")

    # A cache that cannot be made private is said so, and the program still starts, with its
    # website data in memory for that run: the engine is never handed a folder others can read.
    shutil.rmtree(cache)
    cache.write_text("")
    t.restart()
    # Its storage is empty, so it reports as a first run does: the second such report.
    thirds = t.server.wait(
        lambda: ([r for r in t.server.results if r.get("name") == "run 1"][1:] or None), 30)
    third = t.require(thirds and thirds[0], "the third run loaded with a cache that is a file")
    t.expect_equal(third, {"name": "run 1", "cookie": False, "storage": False},
                   "the third run keeps its data in memory, apart from the folders")
    warning = f"Tessaline: website data is not private: {cache} is not a folder"
    t.check(warning in t.stderr_text().splitlines(), "standard error says the cache is not private",
            t.stderr_text()[-500:])
    t.check(any("kept in memory for this run" in line for line in t.stderr_text().splitlines()),
            "and that website data is kept in memory for the run", t.stderr_text()[-500:])
    close_and_end(t, "third")

    # With the cache a folder again, the data the first two runs kept is all there.
    cache.unlink()
    t.restart()
    fourth = t.require(t.wait_result("run 3"), "the fourth run loaded")
    t.expect_equal(fourth, {"name": "run 3", "cookie": True, "storage": True},
                   "the data on disk was not touched by the run in memory")
    close_and_end(t, "fourth")
