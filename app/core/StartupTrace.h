#pragma once
// A trace of the program's start: each step with the time since the process
// began and since the step before, written to standard error as it happens.
// Off unless PIXMIRA_STARTUP_TRACE is set (to anything but "0"); off, a
// step costs the test of one flag.
//
//   PIXMIRA_STARTUP_TRACE=1 pixmira --startup-check
//   startup    0.0 ms (+ 0.0)  process started (to 10 ms)
//   startup   31.7 ms (+31.7)  main: libraries loaded and initialised
//   ...

namespace pixmira {

// Records that `step` is done. Call from the window thread.
void TraceStartup(const char* step);

// Whether the trace is written.
bool StartupTraceOn();

} // namespace pixmira
