# SPDX-License-Identifier: LGPL-2.1-or-later
"""Remote control of the microscope camera through libWrenDLL's C interface.

    import wrendll
    with wrendll.Camera(0) as cam:
        cam.set('flash', 2)
        cam.capture()
        data = cam.download()
"""

from . import _native
from .camera import Camera, find_cameras, set_timeout
from .errors import *  # noqa: F401,F403 (the WREN_ERR_ codes)
from .errors import CameraError

PROPERTIES = tuple(sorted(list(_native.INTEGER_PROPERTIES) + list(_native.TEXT_PROPERTIES)))

__all__ = ["Camera", "CameraError", "PROPERTIES", "find_cameras", "set_timeout"]
__version__ = "1.0.0"
