"""Port texts holding an unpaired surrogate are not valid text: each is ignored whole. The page
sees no console error, standard error gets no line, and a refused command sent after them is
still refused."""


def run(t):
    results = t.require(t.wait_result("surrogates", timeout=120), "the page posted its texts")
    t.expect_equal(results.get("crashed"), None, "the page's checks ran to the end")
    t.check(results.get("before"), "a refused command is refused before the texts")
    t.check(results.get("after"), "a refused command sent after the texts is refused")
    t.expect_equal(results.get("consoleErrors"), [],
                   f"none of the {results.get('texts')} texts brought a console error")
    lines = [line for line in t.stderr_text().splitlines() if line.startswith("Tessaline:")]
    t.expect_equal(lines, [], "none of them brought a line on standard error")
    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
