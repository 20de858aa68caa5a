# SPDX-License-Identifier: LGPL-2.1-or-later
"""Simulated cameras (wren-camsim processes) for the tests.

PIXMIRA_BINARY_DIR names the build folder that holds bin/wren-camsim (default:
build/ of this source tree); WRENDLL_LIBRARY may name the library to test."""

import os
import socket
import subprocess
import time
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("PIXMIRA_BINARY_DIR", SOURCE / "build"))
SIMULATOR = BUILD / "bin" / "wren-camsim"


def _accepts(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        try:
            s.connect(str(path))
            return True
        except OSError:
            return False


class Simulators:
    """Starts wren-camsim processes and names their sockets in WREN_SIMULATORS."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []

    def start(self, *option_lists):
        sockets = []
        for options in option_lists:
            path = self.folder / f"cam{len(self.processes)}.sock"
            process = subprocess.Popen(
                [str(SIMULATOR), "--socket", str(path), *options],
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
            self.processes.append(process)
            deadline = time.monotonic() + 10
            while not _accepts(path):
                if process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(f"wren-camsim {options} did not start")
                time.sleep(0.01)
            sockets.append(str(path))
        os.environ["WREN_SIMULATORS"] = ":".join(sockets)

    def stop(self):
        for process in self.processes:
            process.terminate()
            process.wait()
        self.processes.clear()


@pytest.fixture
def simulators(tmp_path, monkeypatch):
    if not SIMULATOR.exists():
        pytest.skip(f"{SIMULATOR} is not built")
    # A fresh machine: no settings file, the library's own model list decides.
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setenv("XDG_CONFIG_DIRS", str(tmp_path / "machine"))
    monkeypatch.setenv("WREN_SIMULATORS", "")
    started = Simulators(tmp_path)
    yield started
    started.stop()
