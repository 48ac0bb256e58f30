#!/usr/bin/env python3
"""Peak memory of `lumo rec` at a given size: lumo's own and its ffmpeg's, apart.

Records the shader in bench/rec_shader for a whole number of seconds and samples the
high-water mark of resident memory (VmHWM) of lumo and of its ffmpeg child every 20 ms
until they end; the last sample of each is its peak. Checks the file has every frame.

Goal: lumo's peak at most 600 MiB at 3840x2160 (--max-mib sets a limit for any size).
With Mesa's llvmpipe the driver's own allocations (the window's buffers, textures) are
part of lumo's resident memory.

Usage: bench/rec_memory.py [--build DIR] [--size WxH] [--fps N] [--seconds N] [--max-mib N]
Without a display it runs itself under xvfb-run (with a screen large enough for the size).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from rec_bench import ROOT, isolated_folder

# lumo's peak resident memory goal by recording size.
GOALS_MIB = {"3840x2160": 600}


def hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--fps", type=int, default=30)
    ap.add_argument("--seconds", type=int, default=2)
    ap.add_argument("--max-mib", type=float, help="lumo's peak goal (default: 600 at 3840x2160, none otherwise)")
    args = ap.parse_args()
    goal = args.max_mib if args.max_mib is not None else GOALS_MIB.get(args.size)
    w, h = (int(v) for v in args.size.split("x"))

    if not os.environ.get("DISPLAY") and not os.environ.get("REC_BENCH_UNDER_XVFB"):
        env = dict(os.environ, REC_BENCH_UNDER_XVFB="1")
        screen = f"-screen 0 {max(w, 1920)}x{max(h, 1080)}x24"
        os.execvpe("xvfb-run", ["xvfb-run", "-a", "-s", screen, sys.executable, *sys.argv], env)

    lumo = Path(args.build).resolve() / "lumo"
    with tempfile.TemporaryDirectory(prefix="rec_memory_") as tmp:
        tmp = Path(tmp)
        env, shader = isolated_folder(tmp)
        out = tmp / "rec.mp4"
        start = time.monotonic()
        proc = subprocess.Popen([lumo, "-i", shader, "-s", args.size, "-r", str(args.fps), "rec", "-l",
                                 str(args.seconds), "-o", out], cwd=tmp, env=env, stderr=subprocess.PIPE)
        peak = {"lumo": 0, "ffmpeg": 0}
        while proc.poll() is None:
            peak["lumo"] = max(peak["lumo"], hwm_kib(proc.pid) or 0)
            for child in children(proc.pid):
                peak["ffmpeg"] = max(peak["ffmpeg"], hwm_kib(child) or 0)
            time.sleep(0.02)
        seconds = time.monotonic() - start
        err = proc.stderr.read().decode(errors="replace")
        if proc.returncode != 0:
            sys.exit(f"lumo rec failed ({proc.returncode}):\n{err[-4000:]}")
        frames = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                 "-show_entries", "stream=nb_read_frames", "-of",
                                 "default=noprint_wrappers=1:nokey=1", str(out)],
                                check=True, capture_output=True, text=True).stdout.strip()
    want = args.seconds * args.fps
    print(f"recording {args.size} at {args.fps} fps, {want} frames: {frames} in the file, {seconds:.1f} s")
    print(f"peak memory: lumo {peak['lumo'] / 1024:.1f} MiB, its ffmpeg {peak['ffmpeg'] / 1024:.1f} MiB")
    if int(frames) != want:
        sys.exit(f"expected {want} frames")
    if goal is not None:
        lumo_mib = peak["lumo"] / 1024
        print(f"goal: lumo at most {goal:.0f} MiB: {'met' if lumo_mib <= goal else 'MISSED'}")
        if lumo_mib > goal:
            sys.exit(1)


if __name__ == "__main__":
    main()
