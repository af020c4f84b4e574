"""Every web process of the program runs inside the engine's sandbox: namespaces of its own, bwrap
its parent, nothing of the user's home but what the engine needs (the program's own folders, the
desktop's settings read-only), after a reload too. Where the sandbox cannot start (here a bwrap
that fails) the program says so once and ends with status 101 instead of reloading a page that
dies at once; with the engine's opt-out set it runs unconfined and says that."""

import os
import signal

REFUSED = "Command plugin:app|name not allowed by ACL"
OPT_OUT = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"
SANDBOX_LINE = "Tessaline: the web page sandbox cannot start"
UNCONFINED_LINE = f"Tessaline: {OPT_OUT} is set"
# Files of the user's that no web process may read: at the top of the home folder, in the
# folders of other programs (cache, settings, data) and in the folder the program started in.
SECRETS = (
    "home/secret.txt",
    "home/.cache/other-program/secret.txt",
    "home/.cache/fontconfig/secret.txt",
    "home/.config/other-program/secret.txt",
    "home/.local/share/other-program/secret.txt",
    "secret.txt",
)


def prepare(t):
    # The folders where a desktop session has them: under the home folder.
    for variable, folder in (("XDG_CACHE_HOME", ".cache"), ("XDG_CONFIG_HOME", ".config"),
                             ("XDG_DATA_HOME", ".local/share")):
        t.env[variable] = str(t.home / folder)
    for secret in SECRETS:
        path = t.work / secret
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("the user's own\n")


def web_processes(t):
    """The engine's web processes among the program's descendants: (pid, parent's name)."""
    found = []
    for process in t.descendants("WebKitWebProces"):
        parent = t.process_info(process.parent)
        found.append((process.pid, parent.name if parent else "?"))
    return found


def namespace(pid, kind):
    try:
        return os.readlink(f"/proc/{pid}/ns/{kind}")
    except OSError:
        return None


def answered(t):
    return [r for r in t.server.results if r.get("name") == "answered"]


def wait_answers(t, count, timeout=30):
    return t.server.wait(lambda: True if len(answered(t)) >= count else None, timeout)


def check_confined(t, when):
    found = t.poll(lambda: web_processes(t) or None, 15)
    t.require(found, f"{when}: the page's web process is found")
    program = t.process.pid
    for pid, parent in found:
        for kind in ("mnt", "pid"):
            t.check(namespace(pid, kind) not in (None, namespace(program, kind)),
                    f"{when}: web process {pid} has a {kind} namespace of its own",
                    f"{namespace(pid, kind)} against the program's {namespace(program, kind)}")
        t.expect_equal(parent, "bwrap", f"{when}: web process {pid} was started by bwrap")
        root = f"/proc/{pid}/root"
        seen = [secret for secret in SECRETS if os.path.exists(root + str(t.work / secret))]
        try:
            home = sorted(os.listdir(root + str(t.home)))
            cache = sorted(os.listdir(root + str(t.home / ".cache")))
        except OSError as error:
            home = cache = [f"({error.strerror})"]
        t.expect_equal(seen, [], f"{when}: web process {pid} reads none of the user's files "
                                 f"(it sees {home} in the home folder, {cache} in its cache)")
    return found


def launch_with_failing_bwrap(t, env):
    """Starts the program in a mount namespace of its own where /usr/bin/bwrap is a script that
    fails as a launcher without namespaces does."""
    failing = t.work / "failing-bwrap"
    failing.write_text("#!/bin/sh\necho 'bwrap: No permissions to creating new namespace' >&2\n"
                       "exit 1\n")
    failing.chmod(0o755)
    wrapper = t.work / "run-with-failing-bwrap"
    wrapper.write_text(
        "#!/bin/sh\nexec unshare --mount --propagation private sh -c "
        "'mount --bind \"$0\" /usr/bin/bwrap && exec \"$1\"' "
        f"'{failing}' '{t.binary}'\n")
    wrapper.chmod(0o755)
    real, t.binary, t.env = t.binary, str(wrapper), env
    try:
        t.restart()
    finally:
        t.binary = real


def run(t):
    t.require(wait_answers(t, 1), "the page loaded and its command was answered")
    t.expect_equal(answered(t)[0].get("error"), REFUSED, "the bridge works from the sandbox")
    confined = check_confined(t, "first load")
    # The page's process ends: the one that replaces it is confined as well.
    for pid, _ in confined:
        os.kill(pid, signal.SIGKILL)
    t.require(wait_answers(t, 2), "after its web process was killed the page is back")
    t.expect_equal(answered(t)[1].get("error"), REFUSED, "the reloaded page's bridge works")
    check_confined(t, "after the reload")
    t.close_as_window_manager(t.require(t.wait_window(), "the window is mapped"))
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
    t.check(SANDBOX_LINE not in t.stderr_text() and UNCONFINED_LINE not in t.stderr_text(),
            "a run inside the sandbox says nothing about it", t.stderr_text()[-400:])

    # A sandbox that cannot start: one line, status 101, and no page loaded.
    plain_env = dict(t.env)
    pages_before = t.server.served.count("/desktop")
    before = len(t.stderr_text().splitlines())
    launch_with_failing_bwrap(t, plain_env)
    t.expect_equal(t.wait_exit(60), 101, "a sandbox that cannot start ends the program with 101")
    lines = t.stderr_text().splitlines()[before:]
    t.expect_equal(len(lines), 1, "with one line on standard error")
    t.check(lines and lines[0].startswith(SANDBOX_LINE) and OPT_OUT in lines[0]
            and "No permissions" in lines[0], "the line says why and names the opt-out", lines)
    t.expect_equal(t.server.served.count("/desktop"), pages_before, "no page was loaded")

    # The engine's opt-out: the program runs, unconfined, and says so.
    launch_with_failing_bwrap(t, {**plain_env, OPT_OUT: "1"})
    t.require(wait_answers(t, 3), "with the opt-out set the page loads and is answered")
    found = t.poll(lambda: web_processes(t) or None, 15)
    t.require(found, "the opted-out run's web process is found")
    t.check(all(namespace(pid, "mnt") == namespace(t.process.pid, "mnt") for pid, _ in found),
            "the opted-out run's web process shares the program's mount namespace")
    t.check(any(line.startswith(UNCONFINED_LINE) for line in t.stderr_text().splitlines()),
            "standard error says the pages run outside the sandbox", t.stderr_text()[-400:])
    t.close_as_window_manager(t.require(t.wait_window(), "the opted-out window is mapped"))
    t.expect_equal(t.wait_exit(), 0, "the opted-out run ends with status 0")
