"""The page's own commands past what the inbox keeps for a window, over each carrier: every
promise settles, those the inbox kept with their refusal and the rest with the error that says
they were not handled; the ipc scheme stays in use, and later commands are handled again."""

REFUSAL = "Command plugin:app|name not allowed by ACL"
LONG_REFUSAL = "Command plugin:window|set_title not allowed by ACL"
FALLBACK_WARNING = "IPC custom protocol failed, Host will now use the postMessage interface instead"
FLOOD = 12000
DROPPED_LINE = "sent more than the inbox holds"


def check_flood(t, results, carrier):
    t.expect_equal(results.get("crashed"), None, f"{carrier}: the page's flood ran to its end")
    rounds = results.get("rounds") or [{}]
    last = rounds[-1]
    t.check(last.get("pending") == 0, f"{carrier}: every one of {FLOOD} commands settled",
            repr(last)[:300])
    t.check(last.get("overflow", 0) > 0,
            f"{carrier}: the commands past the inbox's places settled with its error",
            repr(rounds)[:500])
    t.expect_equal(last.get("refused", 0) + last.get("overflow", 0), FLOOD,
                   f"{carrier}: the others were refused as usual, nothing else came back")
    t.expect_equal(last.get("other"), [], f"{carrier}: no other answer")
    t.expect_equal(last.get("long"), {"error": LONG_REFUSAL},
                   f"{carrier}: the long command that held the inbox was refused")
    t.expect_equal(results.get("after"), {"error": REFUSAL},
                   f"{carrier}: a command after the flood is handled again")
    print(f"# overflow: {carrier}: " + "; ".join(
        f"round {index + 1} ({entry.get('stalls')} stalls): {entry.get('refused')} refused, {entry.get('overflow')} past the "
        f"places, all settled in {entry.get('ms')} ms" for index, entry in enumerate(rounds)))


def run(t):
    ipc = t.require(t.wait_result("ipc", timeout=300), "the flood over the ipc scheme finished")
    check_flood(t, ipc, "ipc")
    t.expect_equal(ipc.get("warnings"), {"count": 0, "first": []},
                   "ipc: no command past the places fell back to the message port")

    port = t.require(t.wait_result("port", timeout=300),
                     "the flood over the message port finished")
    t.expect_equal(port.get("first"), {"error": REFUSAL},
                   "port: the first command, resent over the message port, is refused")
    check_flood(t, port, "port")
    t.expect_equal(port.get("warnings"), {"count": 1, "first": [FALLBACK_WARNING]},
                   "port: only the first command tried the scheme")

    t.check(DROPPED_LINE in t.stderr_text(), "standard error says the window sent too much")
    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window afterwards ends the program normally")
