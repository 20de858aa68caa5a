#pragma once
// GStreamer for the program: initialised once (the first capture control
// does it; a program may call it earlier itself), with the simulated
// analogue output registered beside the system's plugins.

namespace pixmira {

// Initialises GStreamer and registers the simulated output; true when
// GStreamer is usable. Safe to call from any thread, any number of times.
bool EnsureGStreamer();

} // namespace pixmira
