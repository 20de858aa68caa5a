#pragma once
// The command line of wren-camsim.

#include "wrendll/sim/CameraState.h"
#include "wrendll/sim/FaultPlan.h"

#include <optional>
#include <string>
#include <vector>

namespace pixmira::wren::sim {

struct SimulatorOptions {
    std::string socketPath;
    std::string videoSocketPath; // empty: no analogue video output
    bool verbose = false;
    std::string commandLogPath; // --command-log: one line per camera command
    bool describe = false;
    bool help = false;
    bool version = false;
    CameraConfig camera;
    FaultPlan faults;
};

struct ParsedCommandLine {
    std::optional<SimulatorOptions> options; // empty on error
    std::string error;
};

// Parses the arguments after the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string usageText();

} // namespace pixmira::wren::sim
