# SPDX-License-Identifier: LGPL-2.1-or-later
"""A camera of the library's camera list, opened for the time of a `with`."""

import ctypes
import os
import threading

from . import _native
from .errors import WREN_ERR_BUFFER_TOO_SMALL, CameraError

_state = threading.Lock()
_initialised = False
_open_cameras = set()


def _check(code):
    """Raises the calling thread's last error when `code` is not 0."""
    if code != 0:
        raise _error(code)


def _error(code):
    lib = _native.library()
    message = (lib.wren_last_error() or b"").decode("utf-8", "replace")
    name = (lib.wren_error_name(code) or b"").decode("ascii", "replace")
    return CameraError(code, message, name)


def _initialise():
    global _initialised
    if not _initialised:
        _check(_native.library().wren_init())
        _initialised = True


def find_cameras():
    """Looks for cameras again and returns how many there are.

    A new search renumbers the cameras, so every Camera must be closed first."""
    with _state:
        if _open_cameras:
            raise RuntimeError("close the open cameras before looking for cameras again")
        return _find_cameras()


def _find_cameras():
    _initialise()
    count = ctypes.c_int(0)
    _check(_native.library().wren_camera_count(ctypes.byref(count)))
    return count.value


def set_timeout(seconds):
    """How long one camera command may take before WREN_ERR_TIMED_OUT."""
    _check(_native.library().wren_set_timeout(max(1, int(round(seconds * 1000)))))


def _progress_callback(progress):
    if progress is None:
        return _native.PROGRESS_CALLBACK()

    def forward(camera, received, total, user):
        try:
            progress(received, total)
        except Exception:  # an exception cannot cross the C library
            pass

    return _native.PROGRESS_CALLBACK(forward)


class Camera:
    """Camera `index` (0 = the first found), connected until close().

    with wrendll.Camera(0) as cam:
        cam.set('flash', 2)
        data = cam.download()
    """

    def __init__(self, index=0):
        self.index = index
        self._lib = _native.library()
        self._pending = None  # the callback of a running asynchronous capture
        with _state:
            # The list is built afresh while no camera is open: cameras come and go.
            if not _open_cameras:
                _find_cameras()
            _check(self._lib.wren_connect(index))
            _open_cameras.add(index)
        self._open = True

    # ---- lifetime

    def close(self):
        """Disconnects the camera (after an asynchronous capture has ended)."""
        if not self._open:
            return
        self.wait()
        with _state:
            code = self._lib.wren_disconnect(self.index)
            self._open = False
            _open_cameras.discard(self.index)
        _check(code)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    # ---- properties

    @property
    def model(self):
        buffer = ctypes.create_string_buffer(32)
        _check(self._lib.wren_camera_model(self.index, buffer, len(buffer)))
        return buffer.value.decode("ascii", "replace")

    def get(self, name):
        """A property's value: an int, or a str for camera-id and folder-name."""
        key = self._key(name)
        if key in _native.TEXT_PROPERTIES:
            buffer = ctypes.create_string_buffer(64)
            _check(getattr(self._lib, "wren_get_" + key.replace("-", "_"))(self.index, buffer, len(buffer)))
            return buffer.value.decode("utf-8", "replace")
        if not _native.INTEGER_PROPERTIES[key][0]:
            raise ValueError(f"the property {name!r} can only be set")
        value = ctypes.c_int(0)
        _check(getattr(self._lib, "wren_get_" + key.replace("-", "_"))(self.index, ctypes.byref(value)))
        return value.value

    def set(self, name, value):
        key = self._key(name)
        function = getattr(self._lib, "wren_set_" + key.replace("-", "_"), None)
        if key in _native.TEXT_PROPERTIES:
            _check(function(self.index, str(value).encode("utf-8")))
            return
        if not _native.INTEGER_PROPERTIES[key][1]:
            raise ValueError(f"the property {name!r} can only be read")
        _check(function(self.index, int(value)))

    @staticmethod
    def _key(name):
        key = name.strip().lower().replace("_", "-")
        if key not in _native.INTEGER_PROPERTIES and key not in _native.TEXT_PROPERTIES:
            raise KeyError(f"unknown property {name!r} (wrendll.PROPERTIES lists them)")
        return key

    # ---- capture

    def capture(self):
        """Takes a picture; returns once the camera has stored it."""
        _check(self._lib.wren_capture(self.index))

    def capture_async(self, done=None):
        """Starts a capture and returns at once. `done(error)` is called in the
        library's thread when it has ended, with None or the CameraError."""

        def finished(camera, status, user):
            error = _error(status) if status else None
            if done is not None:
                try:
                    done(error)
                except Exception:
                    pass

        callback = _native.CAPTURE_CALLBACK(finished)
        _check(self._lib.wren_capture_async(self.index, callback, None))
        self._pending = callback  # kept alive until the capture has ended

    def wait(self, timeout=None):
        """Waits for an asynchronous capture (and its callback) to end."""
        if self._pending is None:
            return
        milliseconds = -1 if timeout is None else max(0, int(timeout * 1000))
        _check(self._lib.wren_wait(self.index, milliseconds))
        self._pending = None

    # ---- download

    def download(self, number=0, progress=None, as_array=False):
        """Picture `number` (1 to get('pictures'); 0 = the newest) as bytes.

        `progress(received, total)` is called after every packet. With
        as_array=True the bytes come as a one-dimensional numpy uint8 array
        (numpy must be installed)."""
        length = ctypes.c_size_t(0)
        code = self._lib.wren_download(self.index, number, None, 0, ctypes.byref(length), _native.PROGRESS_CALLBACK(), None)
        if code != WREN_ERR_BUFFER_TOO_SMALL:
            _check(code)
        buffer = bytearray(length.value)
        view = (ctypes.c_char * len(buffer)).from_buffer(buffer)
        callback = _progress_callback(progress)
        _check(self._lib.wren_download(self.index, number, view, len(buffer), ctypes.byref(length), callback, None))
        del view
        data = bytes(buffer[: length.value])
        if as_array:
            import numpy

            return numpy.frombuffer(data, dtype=numpy.uint8)
        return data

    def download_to(self, path, number=0, progress=None):
        """Writes picture `number` to the file `path` (which appears whole or not at all)."""
        callback = _progress_callback(progress)
        _check(self._lib.wren_download_file(self.index, number, os.fsencode(path), callback, None))
