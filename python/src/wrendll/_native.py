# SPDX-License-Identifier: LGPL-2.1-or-later
"""Loading libWrenDLL.so and declaring the functions of wren.h for ctypes."""

import ctypes
import os
from pathlib import Path

LIBRARY_NAME = "libWrenDLL.so.1"

CAPTURE_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_int, ctypes.c_void_p)
PROGRESS_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p)

# Integer properties: name as `wren set --list` prints it -> (readable, writable).
INTEGER_PROPERTIES = {
    "resolution": (True, True),
    "camera-time": (True, True),
    "current-picture": (False, True),
    "flash": (True, True),
    "white-balance": (True, True),
    "power-save-host": (True, True),
    "power-save-camera": (True, True),
    "led": (False, True),
    "focus-mode": (True, True),
    "lcd-brightness": (True, True),
    "power-save-lcd": (True, True),
    "protect": (True, True),
    "metering": (True, True),
    "electric-zoom": (True, True),
    "folder-no": (True, True),
    "iso-speed": (True, True),
    "focus-position": (True, True),
    "optical-zoom": (True, True),
    "expo-bias": (True, True),
    "pictures": (True, False),
    "remaining": (True, False),
    "picture-size": (True, False),
    "index-size": (True, False),
}
TEXT_PROPERTIES = ("camera-id", "folder-name")


def _candidates():
    """Where the library is looked for, in order."""
    chosen = os.environ.get("WRENDLL_LIBRARY")
    if chosen:
        yield chosen
        return
    # Imported from a source tree (python/src/wrendll): that tree's build.
    package = Path(__file__).resolve().parent
    if package.parent.name == "src" and package.parent.parent.name == "python":
        built = package.parents[2] / "build" / "lib" / LIBRARY_NAME
        if built.exists():
            yield str(built)
    yield LIBRARY_NAME


def _declare(lib):
    c_int_p = ctypes.POINTER(ctypes.c_int)
    signatures = {
        "wren_last_error": (ctypes.c_char_p, []),
        "wren_error_name": (ctypes.c_char_p, [ctypes.c_int]),
        "wren_init": (ctypes.c_int, []),
        "wren_camera_count": (ctypes.c_int, [c_int_p]),
        "wren_camera_model": (ctypes.c_int, [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t]),
        "wren_connect": (ctypes.c_int, [ctypes.c_int]),
        "wren_disconnect": (ctypes.c_int, [ctypes.c_int]),
        "wren_set_timeout": (ctypes.c_int, [ctypes.c_int]),
        "wren_capture": (ctypes.c_int, [ctypes.c_int]),
        "wren_capture_async": (ctypes.c_int, [ctypes.c_int, CAPTURE_CALLBACK, ctypes.c_void_p]),
        "wren_wait": (ctypes.c_int, [ctypes.c_int, ctypes.c_int]),
        "wren_download": (
            ctypes.c_int,
            [
                ctypes.c_int,
                ctypes.c_int,
                ctypes.c_void_p,
                ctypes.c_size_t,
                ctypes.POINTER(ctypes.c_size_t),
                PROGRESS_CALLBACK,
                ctypes.c_void_p,
            ],
        ),
        "wren_download_file": (
            ctypes.c_int,
            [ctypes.c_int, ctypes.c_int, ctypes.c_char_p, PROGRESS_CALLBACK, ctypes.c_void_p],
        ),
    }
    for name, (readable, writable) in INTEGER_PROPERTIES.items():
        c_name = name.replace("-", "_")
        if readable:
            signatures["wren_get_" + c_name] = (ctypes.c_int, [ctypes.c_int, c_int_p])
        if writable:
            signatures["wren_set_" + c_name] = (ctypes.c_int, [ctypes.c_int, ctypes.c_int])
    for name in TEXT_PROPERTIES:
        c_name = name.replace("-", "_")
        signatures["wren_get_" + c_name] = (ctypes.c_int, [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t])
        signatures["wren_set_" + c_name] = (ctypes.c_int, [ctypes.c_int, ctypes.c_char_p])
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


_library = None


def library():
    """The loaded library with its functions declared (loaded at first use)."""
    global _library
    if _library is None:
        failures = []
        for candidate in _candidates():
            try:
                _library = _declare(ctypes.CDLL(candidate))
                break
            except OSError as error:
                failures.append(f"{candidate}: {error}")
        else:
            raise OSError(
                "the camera library libWrenDLL.so.1 was not found (set WRENDLL_LIBRARY to its path): "
                + "; ".join(failures)
            )
    return _library
