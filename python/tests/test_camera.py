# SPDX-License-Identifier: LGPL-2.1-or-later
"""The Python package against simulated cameras: the usual session, and every
kind of camera failure raised as CameraError with the library's code and
message, after which the interpreter and the camera carry on."""

import threading

import pytest

import wrendll


def test_session_sets_captures_and_downloads(simulators, tmp_path):
    simulators.start(["--model", "VX-G"])
    with wrendll.Camera(0) as cam:
        assert cam.model == "VX-G"
        cam.set("flash", 2)
        assert cam.get("flash") == 2
        cam.set("white_balance", 3)  # either spelling of a name
        assert cam.get("WHITE-BALANCE") == 3
        cam.set("camera-id", "bench 3")
        assert cam.get("camera-id") == "bench 3"

        before = cam.get("pictures")
        cam.capture()
        assert cam.get("pictures") == before + 1

        progress = []
        data = cam.download(progress=lambda received, total: progress.append((received, total)))
        assert data[:2] == b"\xff\xd8"  # a JPEG
        assert progress and progress[-1] == (len(data), len(data))
        assert [r for r, _ in progress] == sorted(r for r, _ in progress)

        path = tmp_path / "picture.jpg"
        cam.download_to(path, number=1)
        assert path.read_bytes() == cam.download(1)


def test_download_as_array(simulators):
    numpy = pytest.importorskip("numpy")
    simulators.start(["--preload", "1"])
    with wrendll.Camera(0) as cam:
        array = cam.download(as_array=True)
        assert isinstance(array, numpy.ndarray) and array.dtype == numpy.uint8
        assert bytes(array[:2]) == b"\xff\xd8"


def test_asynchronous_capture_reports_success_and_refusal(simulators):
    simulators.start([], ["--refuse", "action:2"])
    outcomes = {}
    done = threading.Event()
    with wrendll.Camera(0) as good, wrendll.Camera(1) as refusing:
        good.capture_async(lambda error: outcomes.setdefault("good", error))
        refusing.capture_async(lambda error: (outcomes.setdefault("refused", error), done.set()))
        good.wait()
        refusing.wait()
        assert done.is_set()
        assert outcomes["good"] is None
        refused = outcomes["refused"]
        assert isinstance(refused, wrendll.CameraError)
        assert refused.code == wrendll.WREN_ERR_REJECTED
        assert "WREN_ERR_REJECTED" in refused.message
        assert good.get("pictures") == 1


FAULTS = [
    # what, simulator options, call, code
    ("refused", ["--refuse", "set:7"], lambda cam: cam.set("flash", 1), wrendll.WREN_ERR_REJECTED),
    ("NAK", ["--nak", "set:7"], lambda cam: cam.set("flash", 1), wrendll.WREN_ERR_NAK),
    ("refused capture", ["--refuse", "action:2"], lambda cam: cam.capture(), wrendll.WREN_ERR_REJECTED),
    ("bad checksum", ["--bad-checksum", "10"], lambda cam: cam.get("pictures"), wrendll.WREN_ERR_BAD_RESPONSE),
    (
        "dropped connection",
        ["--preload", "1", "--packet-size", "20000", "--drop-after-packets", "1"],
        lambda cam: cam.download(1),
        wrendll.WREN_ERR_NOT_CONNECTED,
    ),
    ("empty card", [], lambda cam: cam.download(), wrendll.WREN_ERR_NO_PICTURE),
    ("no such picture", ["--preload", "1"], lambda cam: cam.download(5), wrendll.WREN_ERR_INVALID_ARGUMENT),
]


@pytest.mark.parametrize("what,options,call,code", FAULTS, ids=[f[0] for f in FAULTS])
def test_camera_faults_are_raised_and_the_camera_carries_on(simulators, what, options, call, code):
    simulators.start(options)
    with wrendll.Camera(0) as cam:
        with pytest.raises(wrendll.CameraError) as raised:
            call(cam)
        assert raised.value.code == code
        assert raised.value.name in raised.value.message
        assert "camera 0" in raised.value.message
        # Not left busy: the next call is made, and works.
        assert cam.get("flash") >= 0


def test_bad_index_and_disconnected_camera(simulators):
    simulators.start([])
    with pytest.raises(wrendll.CameraError) as raised:
        wrendll.Camera(3)
    assert raised.value.code == wrendll.WREN_ERR_NO_CAMERA
    assert "WREN_ERR_NO_CAMERA" in str(raised.value)

    cam = wrendll.Camera(0)
    cam.close()
    with pytest.raises(wrendll.CameraError) as raised:
        cam.get("flash")
    assert raised.value.code == wrendll.WREN_ERR_NOT_CONNECTED
    with wrendll.Camera(0) as again:
        assert again.get("flash") >= 0


def test_time_out_and_busy(simulators):
    simulators.start(["--delay", "150"])
    with wrendll.Camera(0) as cam:
        wrendll.set_timeout(0.03)
        try:
            with pytest.raises(wrendll.CameraError) as raised:
                cam.get("flash")
        finally:
            wrendll.set_timeout(45)
        assert raised.value.code == wrendll.WREN_ERR_TIMED_OUT
        assert raised.value.errno == 110
        assert cam.get("flash") >= 0

        cam.capture_async()
        with pytest.raises(wrendll.CameraError) as raised:
            cam.get("flash")
        assert raised.value.code == wrendll.WREN_ERR_BUSY
        cam.wait()
        assert cam.get("pictures") == 1


def test_unknown_and_one_way_properties(simulators):
    simulators.start([])
    with wrendll.Camera(0) as cam:
        with pytest.raises(KeyError):
            cam.get("colour")
        with pytest.raises(ValueError):
            cam.get("led")
        with pytest.raises(ValueError):
            cam.set("pictures", 3)
    assert "flash" in wrendll.PROPERTIES and "camera-id" in wrendll.PROPERTIES


def test_new_search_waits_for_open_cameras(simulators):
    simulators.start([], [])
    with wrendll.Camera(0):
        with pytest.raises(RuntimeError):
            wrendll.find_cameras()
    assert wrendll.find_cameras() == 2
