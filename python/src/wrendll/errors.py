# SPDX-License-Identifier: LGPL-2.1-or-later
"""The library's error codes and the exception that carries them."""

import errno

WREN_OK = 0
WREN_ERR_INVALID_ARGUMENT = 1
WREN_ERR_NO_MEMORY = 2
WREN_ERR_INTERNAL = 3
WREN_ERR_BUFFER_TOO_SMALL = 4
WREN_ERR_NO_PICTURE = 5
WREN_ERR_NO_ACK = 13
WREN_ERR_NAK = 14
WREN_ERR_REJECTED = 15
WREN_ERR_BAD_RESPONSE = 16
WREN_ERR_UNSUPPORTED_OS = 22
WREN_ERR_NO_CAMERA = 24
WREN_ERR_NOT_CONNECTED = 26
WREN_ERR_NO_ASPI = 28
WREN_ERR_INIT_FAILED = 29
WREN_ERR_BUSY = 30
WREN_ERR_CANCELLED = 31
WREN_ERR_ASPI_FAILED = 32
WREN_ERR_SYSTEM = 1000
WREN_ERR_TIMED_OUT = WREN_ERR_SYSTEM + errno.ETIMEDOUT


class CameraError(Exception):
    """A call of the camera library failed.

    `code` is the library's code (one of the WREN_ERR_ constants, or
    WREN_ERR_SYSTEM + errno for a failure of the system), `name` its symbolic
    name and `message` the library's own sentence."""

    def __init__(self, code, message, name=None):
        super().__init__(message)
        self.code = code
        self.message = message
        self.name = name or _name_of(code)

    @property
    def errno(self):
        """The system's error number when the system failed, else None."""
        return self.code - WREN_ERR_SYSTEM if self.code > WREN_ERR_SYSTEM else None


def _name_of(code):
    if code == WREN_ERR_TIMED_OUT:
        return "WREN_ERR_TIMED_OUT"
    if code > WREN_ERR_SYSTEM:
        return "WREN_ERR_SYSTEM"
    for key, value in globals().items():
        if key.startswith("WREN_ERR_") and value == code:
            return key
    return "WREN_ERR_UNKNOWN"
