#!/usr/bin/env python3
"""Writes seed inputs whose JSON nests DEPTH levels deep, one per place a value can nest.

Usage: make_seeds.py TARGET DEPTH OUT_DIR  (TARGET: port_message or ipc_request)

Apart from the one deep value, each seed is a command the run admits (the echo command with
the run key), so whatever is built after parsing is reached once the depth is allowed.
run.sh writes seeds far deeper than the bridge's limit into the build tree; the ones just past
the limit (513) and at it (512) in tests/fuzz/corpus/ were written by this script.
"""
import json
import pathlib
import sys

RUN_KEY = "nwWji:6]H#&O@^qywD5C"  # fuzz::kRunKey
ECHO = "plugin:echo|echo"  # fuzz::kEchoCommand


def nested(kind, depth):
    """JSON text that nests exactly `depth` arrays or objects."""
    if kind == "arrays":
        return "[" * depth + "]" * depth
    return '{"a":' * (depth - 1) + "{}" + "}" * (depth - 1)


# How many levels the message-port text has around each place (the text itself nests three
# deep, in options.headers).
ENCLOSING = {"root": 3, "headers": 2, "header-value": 3, "blocked": 2}


def message(deep, place):
    """A message-port text with `deep` in one place."""
    fields = {
        "cmd": json.dumps(ECHO),
        "callback": "1",
        "error": "2",
        "payload": '{"value":"x"}',
        "options": '{"headers":{"Content-Type":"application/json"}}',
        "__HOST_INVOKE_KEY__": json.dumps(RUN_KEY),
    }
    if place in fields:
        fields[place] = deep
    elif place == "headers":
        fields["options"] = '{"headers":' + deep + "}"
    elif place == "header-value":
        fields["options"] = '{"headers":{"Content-Type":' + deep + "}}"
    elif place == "blocked":
        fields["options"] = '{"customProtocolIpcBlocked":' + deep + "}"
    text = "{" + ",".join(json.dumps(name) + ":" + value for name, value in fields.items()) + "}"
    if place == "root":
        half = len(deep) // 2
        text = deep[:half] + text + deep[half:]
    return text


def request(body):
    """An `ipc` request in the ipc target's input format."""
    head = [
        "POST",
        "ipc://localhost/plugin%3Aecho%7Cecho",
        "Content-Type: application/json",
        "Host-Invoke-Key: " + RUN_KEY,
        "Origin: http://localhost:3001",
        "Host-Callback: 1",
        "Host-Error: 2",
    ]
    return "\n".join(head) + "\n\n" + body


def seeds(target, depth):
    for kind in ("arrays", "objects"):
        if target == "port_message":
            places = ["root", "cmd", "callback", "error", "payload", "options", "headers",
                      "header-value", "blocked", "__HOST_INVOKE_KEY__"]
            for place in places:
                # Objects around the message would make it a member value, not the message.
                if place != "root" or kind == "arrays":
                    deep = nested(kind, depth - ENCLOSING.get(place, 1))
                    yield f"deep-{place}-{kind}", message(deep, place)
        else:
            yield f"deep-body-{kind}", request(nested(kind, depth))
            yield f"deep-member-{kind}", request('{"value":' + nested(kind, depth - 1) + "}")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("port_message", "ipc_request"):
        sys.exit(__doc__)
    target, depth, out = sys.argv[1], int(sys.argv[2]), pathlib.Path(sys.argv[3])
    out.mkdir(parents=True, exist_ok=True)
    for name, text in seeds(target, depth):
        (out / f"{name}-{depth}").write_text(text, encoding="ascii")


if __name__ == "__main__":
    main()
