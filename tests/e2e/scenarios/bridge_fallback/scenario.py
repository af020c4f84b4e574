"""The page's CSP blocks the ipc scheme: commands fall back to the message port and still get answers."""

FALLBACK_WARNING = "IPC custom protocol failed, Host will now use the postMessage interface instead"


def run(t):
    results = t.require(t.wait_result("fallback", timeout=120), "the page reported its fallback checks")
    t.expect_equal(results.get("crashed"), None, "the page's checks ran to the end")
    t.expect_equal(results.get("first"),
                   {"error": "Command plugin:window|set_title not allowed by ACL"},
                   "the first command, resent over the message port, is refused")
    t.expect_equal(results.get("warningsAfterFirst"), 1, "the scheme failure was reported once")
    t.expect_equal(results.get("second"), {"error": "Command plugin:shell|open not allowed by ACL"},
                   "a later command goes over the message port and is refused")
    t.expect_equal(results.get("fetchNotFound"), {"error": "data not found"},
                   "the channel fetch answers over the message port")
    t.expect_equal(results.get("bytes"),
                   {"error": "Command plugin:window|set_title not allowed by ACL"},
                   "a raw byte payload is refused over the message port")
    t.expect_equal(results.get("long"),
                   {"error": "Command plugin:window|" + "x" * 20000 + " not allowed by ACL"},
                   "a long refusal text arrives whole")
    wide_name_length = len("plugin:window|x") + 3 * 4000000 + 1
    t.expect_equal(results.get("wide"),
                   {"whole": True, "length": len("Command  not allowed by ACL") + wide_name_length},
                   "a name of 12 million UTF-16 units, surrogate pairs among them, comes back whole")
    t.expect_equal(results.get("burst"),
                   {"refused": 6000,
                    "long": {"error": "Command plugin:window|set_title not allowed by ACL"}},
                   "a burst of 6000 commands behind a 30 MB one is answered whole")
    t.expect_equal(results.get("throwing"), {"ran": 200, "inOrder": True},
                   "answers in flight together all run, in order, though half their callbacks throw")
    t.check("sent more than the inbox holds" not in t.stderr_text(),
            "none of the page's own burst was dropped")
    t.expect_equal(results.get("warnings"), [FALLBACK_WARNING],
                   "only the first command tried the scheme")
    t.expect_equal(results.get("marker"),
                   {"error": "Command plugin:window|set_title not allowed by ACL"},
                   "a command sent after those two messages is answered")
    errors = results.get("errors") or []
    t.check(len(errors) == 1 and "callback" in errors[0],
            "an unparsable message reaches the console, a wrong key does not", repr(errors))
    hooked = results.get("hooked") or {}
    t.check(hooked.get("calls", 0) > 0 and hooked.get("keyHolders") == [],
            "getters the page put on Object.prototype ran, and never on an object holding the key",
            repr(hooked))

    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
    t.expect_one_wrong_key_line("bad-key")
