#!/usr/bin/python3
"""Live preview beside gst-launch-1.0, from the same source in the same run.

Starts the simulated camera with its analogue output (PAL 720 x 576 YUY2 at
25 frames per second), switches its live output on, and runs twice for the
same time, one after the other, in windows of the same size:

  ours:      build/bench/bin/live_preview_bench (the capture control)
  baseline:  gst-launch-1.0 pixmirasimsrc ! 720x576 YUY2 ! queue (leaky)
             ! videoconvert ! videoscale (nearest) ! ximagesink sync=false

Both decode the same frames, convert them to RGB, scale them to the window and
put them on the X server. It measures from outside, the same way for both:
CPU time per second of video (user + system of the process over a steady
window after a warm-up), frames of the signal that never reached the screen
(the simulator's count of frames sent and skipped for the whole connection
against the frames painted, so the frames of starting and stopping count
too; for ours also the frames missing between painted ones while running), and the latency from the frame entering the pipeline to
the end of its paint (ours: the control's own measure; gst-launch-1.0: the
latency tracer, source push to sink done). Prints the figures and the ratios.

Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24" bench/video/peers.py
Options: --seconds N (default 30), --warmup S (default 3), --build DIR.
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime, stime


def measure(process, warmup, seconds):
    """CPU seconds of the process over [warmup, warmup + seconds]."""
    time.sleep(warmup)
    start = cpu_seconds(process.pid)
    time.sleep(seconds)
    return cpu_seconds(process.pid) - start


def connection_counts(log_text):
    """(sent, skipped) of the last video connection the simulator closed."""
    found = re.findall(r"video connection closed: (\d+) frames sent, (\d+) skipped", log_text)
    return tuple(int(x) for x in found[-1]) if found else (0, 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--warmup", type=float, default=3)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.environ.get("DISPLAY"):
        sys.exit("peers.py needs a display: run it under xvfb-run")

    work = tempfile.mkdtemp(prefix="pixmira-video-bench-")
    camera = os.path.join(work, "camera.sock")
    video = os.path.join(work, "video.sock")
    log_path = os.path.join(work, "camsim.log")
    log = open(log_path, "w")
    sim = subprocess.Popen([os.path.join(build, "bin", "wren-camsim"), "--socket", camera,
                            "--video-socket", video, "--verbose"], stdout=subprocess.DEVNULL, stderr=log)
    # The socket's file appears when it is bound, a moment before it listens.
    for _ in range(100):
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(video)
            break
        except OSError:
            time.sleep(0.1)
        finally:
            probe.close()
    env = dict(os.environ, WREN_SIMULATORS=camera, XDG_CONFIG_HOME=os.path.join(work, "config"))
    subprocess.run([os.path.join(build, "bin", "wren"), "lcd", "on"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    total = args.warmup + args.seconds
    width, height = 640, 512

    try:
        # Ours.
        ours_env = dict(os.environ, WREN_VIDEO_SIMULATORS=video)
        ours = subprocess.Popen([os.path.join(build, "bench", "bin", "live_preview_bench"), "--seconds",
                                 str(args.seconds + 1), "--warmup", str(args.warmup), "--width", str(width),
                                 "--height", str(height), "--mode", "720x576"],
                                env=ours_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ours_cpu = measure(ours, args.warmup, args.seconds)
        out, err = ours.communicate(timeout=120)
        if ours.returncode != 0:
            sys.exit("live_preview_bench failed:\n" + err)
        import json
        ours_result = json.loads(out.strip().splitlines()[-1])
        time.sleep(0.5)
        log.flush()
        sent, skipped = connection_counts(open(log_path).read())
        ours_signal = sent + skipped
        ours_dropped = max(0, ours_signal - ours_result["painted"])

        # The baseline.
        pipeline = (f"pixmirasimsrc device={video} ! video/x-raw,format=YUY2,width=720,height=576,"
                    f"framerate=25/1 ! queue leaky=downstream max-size-buffers=2 max-size-bytes=0 "
                    f"max-size-time=0 ! videoconvert ! videoscale method=nearest-neighbour ! "
                    f"video/x-raw,width={width},height={height} ! ximagesink sync=false")
        base_env = dict(os.environ, GST_PLUGIN_PATH=os.path.join(build, "lib", "gstreamer-1.0"),
                        GST_TRACERS="latency", GST_DEBUG="GST_TRACER:7", GST_DEBUG_NO_COLOR="1")
        trace_path = os.path.join(work, "tracer.log")
        trace = open(trace_path, "w")
        base = subprocess.Popen(["gst-launch-1.0", "-q"] + pipeline.split(), env=base_env,
                                stdout=subprocess.DEVNULL, stderr=trace)
        base_cpu = measure(base, args.warmup, args.seconds)
        time.sleep(1)
        base.send_signal(signal.SIGINT)
        try:
            base.wait(timeout=20)
        except subprocess.TimeoutExpired:
            base.kill()
        trace.close()
        latencies = [int(x) / 1e6 for x in re.findall(r"latency,.*?time=\(guint64\)(\d+)",
                                                       open(trace_path, errors="replace").read())]
        time.sleep(0.5)
        log.flush()
        sent, skipped = connection_counts(open(log_path).read())
        base_signal = sent + skipped
        base_dropped = max(0, base_signal - len(latencies))
    finally:
        sim.terminate()
        sim.wait()
        log.close()

    # Latencies after the warm-up only.
    skip = int(args.warmup * 25)
    latencies = latencies[skip:] if len(latencies) > skip else latencies
    latencies.sort()
    base_mean = sum(latencies) / len(latencies) if latencies else 0
    base_p95 = latencies[int(0.95 * (len(latencies) - 1))] if latencies else 0
    seconds = args.seconds
    period = 40.0

    print(f"Live preview, PAL 720 x 576 YUY2 at 25 frames/s into a {width} x {height} window, "
          f"{seconds:.0f} s measured after {args.warmup:.0f} s")
    print(f"{'':28}{'ours':>12}{'gst-launch':>12}{'ratio':>9}")
    print(f"{'CPU ms per second of video':28}{1000 * ours_cpu / seconds:12.1f}{1000 * base_cpu / seconds:12.1f}"
          f"{(ours_cpu / base_cpu if base_cpu else float('nan')):9.2f}")
    print(f"{'frames of the signal':28}{ours_signal:12d}{base_signal:12d}")
    print(f"{'frames not painted (run)':28}{ours_dropped:12d}{base_dropped:12d}")
    print(f"{'frames dropped (steady)':28}{ours_result['gaps_in_window']:12d}{'':>12}")
    print(f"{'latency mean ms (push)':28}{ours_result['latency_push_mean_ms']:12.1f}{base_mean:12.1f}"
          f"{(ours_result['latency_push_mean_ms'] / base_mean if base_mean else float('nan')):9.2f}")
    print(f"{'latency p95 ms (push)':28}{ours_result['latency_push_p95_ms']:12.1f}{base_p95:12.1f}")
    print(f"{'latency mean ms (capture)':28}{ours_result['latency_capture_mean_ms']:12.1f}{'':>12}")
    print(f"{'latency max ms (capture)':28}{ours_result['latency_capture_max_ms']:12.1f}{'':>12}")
    print(f"goals: CPU ratio <= 1.2: {'met' if base_cpu and ours_cpu / base_cpu <= 1.2 else 'NOT met'}; "
          f"no frames dropped: {'met' if ours_result['gaps_in_window'] == 0 else 'NOT met'}; "
          f"latency <= {2 * period:.0f} ms (two frame periods): "
          f"{'met' if ours_result['latency_capture_p95_ms'] <= 2 * period else 'NOT met'} (p95 from capture "
          f"{ours_result['latency_capture_p95_ms']:.1f} ms)")


if __name__ == "__main__":
    main()
