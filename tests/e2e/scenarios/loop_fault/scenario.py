"""A fault inside the event loop ends the program with status 101 and one line on standard
error, instead of an abort. The trigger is real: an event log that cannot be written, which
the first host event meets inside a loop callback."""

ENV = {"TESSALINE_EVENT_LOG": "/dev/full"}

FAULT_LINE = ("Tessaline: a fault in the event loop: "
              "the event log /dev/full could not be written: No space left on device")


def run(t):
    status = t.wait_exit()
    # A signal would show as a negative status; 101 is a normal exit, so no core was dumped.
    t.expect_equal(status, 101, "the program ends with status 101")
    lines = t.stderr_text().splitlines()
    faults = [line for line in lines if line.startswith("Tessaline: a fault")]
    t.check(faults and faults[0] == FAULT_LINE, "standard error names the fault", faults)
    t.check(not any("terminate called" in line or "Aborted" in line for line in lines),
            "nothing aborted", lines[-5:])
