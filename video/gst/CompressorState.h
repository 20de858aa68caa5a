#pragma once
// The saved settings of a video compressor (an encoder element): the
// properties the user changed from their defaults, as "name=value" lines of
// serialised values, kept as the bytes of the configuration's VCompState.

#include <cstdint>
#include <gst/gst.h>
#include <string>
#include <vector>

namespace pixmira {

// Whether the user may set the property (readable and writable, not only at
// construction, not deprecated, not the element's name or parent).
bool IsEditableProperty(const GParamSpec* param);

// The element's writable properties that differ from their defaults.
std::vector<uint8_t> ReadCompressorState(GstElement* encoder);
// Sets the properties of a saved state; unknown names and values that do not
// parse are skipped.
void ApplyCompressorState(GstElement* encoder, const std::vector<uint8_t>& state);

} // namespace pixmira
