"""Downloads are refused: nothing is saved and the page stays where it is."""

import os

PAYLOAD = b"download payload " * 64
ROUTES = {
    "/attachment.bin": (200, {"Content-Type": "text/plain",
                              "Content-Disposition": 'attachment; filename="attachment.bin"'},
                        PAYLOAD),
    "/marked.txt": (200, {"Content-Type": "text/plain"}, PAYLOAD),
    "/unknown.bin": (200, {"Content-Type": "application/x-tessaline-unknown"}, PAYLOAD),
    "/main-attachment.bin": (200, {"Content-Type": "application/octet-stream",
                                   "Content-Disposition": "attachment"}, PAYLOAD),
}


def saved_files(root):
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as file:
                    if PAYLOAD[:32] in file.read():
                        found.append(path)
            except OSError:
                pass
    return found


def run(t):
    clicked = t.require(t.wait_result("clicked"), "the engine fetched the attachments")
    t.check(t.wait_result("download-attribute-clicked"), "a link with a download attribute was clicked")
    t.expect_equal(clicked["href"], "http://localhost:3001/desktop",
                   "a download in the main frame leaves the page where it is")
    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
    t.expect_equal(saved_files(t.work), [], "no downloaded file exists anywhere in the run's folders")
    t.expect_equal(len([r for r in t.server.results if r.get("name") == "clicked"]), 1,
                   "the page was never replaced (loaded once)")
