#pragma once

// Development builds only: what lets a test outside the process time a signal against the
// program's life and count its exit steps. Every other build reads nothing and writes nothing.
namespace host {

// With TESSALINE_LIFECYCLE_TRACE set, writes "lifecycle: <step>" to standard error.
void trace_lifecycle(const char* step);

// With TESSALINE_EXIT_STEPS_HOLD naming a FIFO, waits until a line arrives on it (at most 30 s),
// so a test can send signals while the exit steps are under way.
void hold_exit_steps();

}  // namespace host
