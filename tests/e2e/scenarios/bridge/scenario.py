"""Commands over the ipc scheme: refusals, scheme failures, a dropped wrong key, no bridge in frames."""

REFUSED = {"error": "Command plugin:window|set_title not allowed by ACL"}


def run(t):
    results = t.require(t.wait_result("bridge"), "the page reported its bridge checks")
    t.expect_equal(results.get("crashed"), None, "the page's checks ran to the end")
    t.expect_equal(results.get("refused"), REFUSED, "a group command is refused with the ACL text")
    t.expect_equal(results.get("print"), {"error": "Command plugin:webview|print not allowed by ACL"},
                   "print() is refused")
    t.expect_equal(results.get("unicode"),
                   {"error": "Command plugin:w\u00efndow|x|tail not allowed by ACL"},
                   "the refusal names the command exactly as sent, tail included")
    t.expect_equal(results.get("application"), {"error": "Command greet not found"},
                   "an application command is not found")
    t.expect_equal(results.get("fetchMissing"), {"error": "missing channel id header"},
                   "the channel fetch without its header")
    t.expect_equal(results.get("fetchNotFound"), {"error": "data not found"},
                   "the channel fetch of an id never stored")
    t.expect_equal(results.get("largeJson"), REFUSED, "a JSON body of many read chunks parses whole")
    t.expect_equal(results.get("bytes"), REFUSED, "a raw byte payload is refused the same way")
    t.expect_equal(results.get("get"), {"status": 405, "body": "only POST and OPTIONS are allowed",
                                        "hostResponse": None},
                   "a GET gets 405")
    t.expect_equal(results.get("options"), {"status": 200, "body": "", "hostResponse": None},
                   "an OPTIONS gets 200")
    t.expect_equal(results.get("missingKey"), {"status": 500, "body": "missing Host-Invoke-Key header",
                                               "hostResponse": None},
                   "a POST without the invoke key gets the 500 text")
    t.expect_equal(results.get("badType"), {"status": 500, "body": "unknown content type",
                                            "hostResponse": None},
                   "the content type is examined before the headers")
    t.expect_equal(results.get("bigHead"),
                   {"status": 431, "body": "request head too large: the limit is 65536 bytes",
                    "hostResponse": None},
                   "a request head past 64 KiB is answered 431 at once, echoing nothing")
    t.expect_equal(results.get("warnings"), [], "the ipc scheme never failed over to the message port")
    t.expect_equal(results.get("frame"),
                   {"internals": "undefined", "isHost": "undefined", "api": "undefined",
                    "ipc": "undefined"},
                   "an iframe gets no bridge")
    wrong_key = t.wait_result("wrongKey")
    t.expect_equal(wrong_key and wrong_key["outcome"], "failed",
                   "a wrong invoke key gets no reply: the request fails as a dropped connection")

    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
    t.expect_one_wrong_key_line("wrong-key")
