#pragma once
// Debug trace of the requests sent to devices: command block, data length and
// outcome, and the first bytes of the data. Written to stderr when the
// environment variable WREN_DEBUG is set to a non-empty value other than "0".

#include "wrendll/ScsiDevice.h"

#include <string>

namespace pixmira::wren {

bool debugLogEnabled();

void logRequest(const std::string& device, const ScsiRequest& request, const ScsiOutcome& outcome, int scsiStatus,
                int hostStatus, int driverStatus);

} // namespace pixmira::wren
