#pragma once
// The error of every picture reader and writer: its message is meant for the
// user as it stands ("TIFF: Unsupported compression scheme").

#include <stdexcept>

namespace pixmira {

class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture an encoder refuses to take (no pixels, dimensions beyond the
// format's limits); the JPEG quality dialog then tries its second encoder.
class EInvalidGraphic : public PictureError {
public:
    using PictureError::PictureError;
};

} // namespace pixmira
