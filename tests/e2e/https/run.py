#!/usr/bin/env python3
"""The bridge on an HTTPS page: a release build whose page location is https://localhost:3443.

Runs in its own mount and network namespaces (as root, through run.sh): a throw-away CA made
here is bind-mounted over the system trust store, so the engine accepts the loopback server's
certificate with no change to the program. The page sends commands over the ipc scheme and
posts what it got to /result, with what the host asset scheme answered.
"""

import json
import os
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
import run as e2e  # noqa: E402  Xvfb and the runner's checks

PORT = 3443
TRUST_STORE = "/etc/ssl/certs/ca-certificates.crt"
EXPECTED = {
    "refused": {"error": "Command plugin:window|set_title not allowed by ACL"},
    "fetchNotFound": {"error": "data not found"},
    "get": {"status": 405, "body": "only POST and OPTIONS are allowed"},
    "asset": {"ok": {"status": 500, "type": "text/plain",
                     "body": "asset not found: /x"}},
    "warnings": [],
}


def make_certificate(folder):
    key, cert = folder / "key.pem", folder / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-keyout", key, "-out", cert, "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                    "-addext", "basicConstraints=critical,CA:TRUE"],
                   check=True, capture_output=True)
    return key, cert


def serve(key, cert, results):
    page = (HERE / "desktop.html").read_bytes()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            status, body = (200, page) if self.path.split("?")[0] == "/desktop" else (404, b"")
            self.send_response(status)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.send_response(204)
            self.end_headers()
            results.append(json.loads(raw))
            done.set()

    done = threading.Event()
    httpd = ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd, done


def main():
    binary = str(Path(sys.argv[1]).resolve())
    work = Path(tempfile.mkdtemp(prefix="tessaline-e2e-https-"))
    key, cert = make_certificate(work)
    subprocess.run(["mount", "--bind", str(cert), TRUST_STORE], check=True)
    e2e.private_display_sockets()
    results = []
    httpd, done = serve(key, cert, results)
    xvfb, display = e2e.start_xvfb(e2e.DEFAULT_SCREEN)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WEBKIT_"))}
    for name in ("CONFIG", "DATA", "CACHE", "STATE"):
        (work / name).mkdir()
        env[f"XDG_{name}_HOME"] = str(work / name)
    env.update({"HOME": str(work), "DISPLAY": display, "NO_AT_BRIDGE": "1",
                "WEBKIT_DISABLE_DMABUF_RENDERER": "1", "LIBGL_ALWAYS_SOFTWARE": "1"})
    checks = e2e.Checks("https")
    with open(work / "stderr.txt", "wb") as stderr:
        program = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=stderr,
                                   stdin=subprocess.DEVNULL, preexec_fn=e2e.die_with_parent)
    try:
        done.wait(timeout=60)
        program.send_signal(signal.SIGTERM)
        try:
            status = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            status = None
    finally:
        if program.poll() is None:
            program.kill()
            program.wait(timeout=10)
        xvfb.kill()
        xvfb.wait(timeout=10)
        httpd.shutdown()

    got = results[0] if results else None
    if checks.check(got is not None, "the page loaded and reported"):
        checks.check("crashed" not in got, "the page's checks ran to the end",
                     repr(got.get("crashed")))
        for name, expected in EXPECTED.items():
            checks.equal(got.get(name), expected, name)
    checks.equal(status, 0, "SIGTERM ends the program with status 0")
    text = (work / "stderr.txt").read_text(errors="replace")
    checks.equal(e2e.glib_criticals(text), [],
                 "no GTK, GDK or GLib critical or warning on standard error")
    report = e2e.check_sanitizer_report(checks, text)
    print(f"{checks.passed} passed, {checks.failed} failed")
    if checks.failed or report:
        print(f"# program output kept in {work}")
        print(report[:4000] if report else text[-2000:], file=sys.stderr)
        return 1 if checks.failed else 0
    subprocess.run(["rm", "-rf", str(work)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
