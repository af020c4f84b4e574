#pragma once

// The system's requests to end the program (SIGTERM, SIGINT, SIGHUP) and SIGPIPE, handled for
// the whole process from the first moment of main to the last. The event loop adds its own
// handling while it runs; before and after it these handlers keep a request from killing the
// program in the middle of its start-up or its exit steps.
namespace support {

// Installs the handlers and unblocks the signals (a parent may have left them blocked, which
// would hold a request back until the loop had started and the window shown). A quit signal is
// only recorded; SIGPIPE is caught and does nothing, so a write to a pipe nobody reads fails with
// EPIPE instead of ending the program. Caught rather than ignored: an ignored signal would stay
// ignored in every program this one starts, a caught one goes back to its default on exec.
void handle_process_signals();

// Whether a quit signal arrived since handle_process_signals; async-signal-safe to set, read
// from any thread.
bool quit_signal_received();

}  // namespace support
