#!/usr/bin/env python3
"""Recording throughput: how close `lumo rec` comes to its two halves.

In one run on this machine, for a 1280x720 30 fps recording of the shader in
bench/rec_shader, it measures
  (a) frames/s of `lumo rec` (the whole process, start-up included),
  (b) frames/s of rendering and read-back alone (lum_readback_bench: the same scene,
      window, recording target and read-back queue as lumo, without the encoder),
  (c) frames/s of ffmpeg encoding the same raw stream alone, with the recorder's
      own arguments, reading it from a file,
  (d) frames/s of the yardstick: the same shader drawn straight into an RGBA8
      framebuffer and read back synchronously (lum_readback_bench's baseline), with
      the ratio of lum_readback_bench's own render + read-back rate to it, both taken
      in one process with the start-up left out,
and prints a/min(b, c) and a/s, where s = 1/(1/b + 1/c) is what doing both one
after the other would give; plus the peak memory of each process.

On a GPU rendering and encoding overlap and a/min(b, c) is the figure to watch.
With Mesa's llvmpipe both run on the CPU and compete for its cores, so there the
goal is a/s >= 1.0: the pipeline adds no overhead and overlaps what it can.

Each figure is the best of a few interleaved rounds (--rounds), since other work on
the machine slows whichever process it meets.

With --audio the rounds also record (e) the same with a WAV file given by -a (the audio
analysis runs every frame; nothing plays), and e/a is printed: the goal is >= 0.97.

Usage: bench/rec_bench.py [--build DIR] [--frames N] [--size WxH] [--rounds N] [--audio]
Needs lumo and lum_readback_bench built in DIR (default build/, configure with
-DLUM_BUILD_BENCH=ON). Without a display it runs itself under xvfb-run.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SHADER = ROOT / "bench" / "rec_shader"


def isolated_folder(tmp):
    """The environment of a run kept apart from the user's own config and data, and a
    copy of the benchmark shader in `tmp`."""
    env = dict(os.environ, HOME=str(tmp), XDG_CONFIG_HOME=str(tmp / "config"),
               XDG_DATA_HOME=str(tmp / "data"), LUM_LOG="warn")
    shader = tmp / "shader"
    shutil.copytree(SHADER, shader)
    return env, shader


def run_measured(argv, cwd, env=None, stdin=None, stdout=None):
    """Runs a process to its end; returns (seconds, peak resident KiB)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.stderr.write(err.decode(errors="replace")[-4000:])
        sys.exit(f"failed ({proc.returncode}): {' '.join(map(str, argv))}")
    return seconds, usage.ru_maxrss


def run_compare(argv, cwd, env):
    """lum_readback_bench's own comparison: {"ours": fps, "baseline": fps, "ratio": r}."""
    out = subprocess.run(argv, cwd=cwd, env=env, check=True, capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        key, _, value = line.rpartition(" ")
        if key in ("ours fps", "baseline fps", "ratio"):
            figures[key.split()[0]] = float(value)
    return figures


def probe_frames(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_frames", "-of", "default=noprint_wrappers=1:nokey=1", str(path)],
        check=True, capture_output=True, text=True).stdout.strip()
    return int(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--frames", type=int, default=300, help="a multiple of the frame rate")
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--fps", type=int, default=30)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--audio", action="store_true", help="also record with an audio file (-a)")
    args = ap.parse_args()

    if not os.environ.get("DISPLAY") and not os.environ.get("REC_BENCH_UNDER_XVFB"):
        env = dict(os.environ, REC_BENCH_UNDER_XVFB="1")
        os.execvpe("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable,
                                *sys.argv], env)

    build = Path(args.build).resolve()
    lumo, readback = build / "lumo", build / "lum_readback_bench"
    for exe in (lumo, readback):
        if not exe.exists():
            sys.exit(f"missing {exe}: build it first (cmake -DLUM_BUILD_BENCH=ON, targets lumo lum_readback_bench)")
    if args.frames % args.fps:
        sys.exit("--frames must be a multiple of --fps (rec -l takes whole seconds)")
    n = args.frames
    common = ["--size", args.size, "--fps", str(args.fps)]

    runs = {"a": [], "b": [], "c": [], "e": []}  # (frames/s, peak KiB) per round
    compare = []  # lum_readback_bench's own figures per round
    with tempfile.TemporaryDirectory(prefix="rec_bench_") as tmp:
        tmp = Path(tmp)
        env, shader = isolated_folder(tmp)
        song = tmp / "song.wav"
        if args.audio:
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            f"aevalsrc='0.4*sin(2*PI*(200+300*t)*t)':s=44100:d={n // args.fps + 1}", str(song)],
                           check=True)

        # The encoder's input: the same frames, as the recorder would send them.
        raw = tmp / "frames.rgb"
        run_measured([readback, "--shader", shader, "--path", "ours", "--frames", str(n), "--raw-out", raw, *common],
                     cwd=tmp, env=env, stdout=subprocess.DEVNULL)
        ff_args = subprocess.run([readback, "--ffmpeg-args", *common], check=True, capture_output=True,
                                 text=True).stdout.split("\n")
        ff_args = [str(tmp / "encoded.mp4") if a == "OUTPUT" else a for a in ff_args if a]

        # Rounds interleave the three, so a busy neighbour on the machine hits all alike;
        # each figure is the best of its rounds.
        for _ in range(args.rounds):
            # (b) rendering and read-back alone
            t, mem = run_measured([readback, "--shader", shader, "--path", "ours", "--frames", str(n), *common],
                                  cwd=tmp, env=env, stdout=subprocess.DEVNULL)
            runs["b"].append((n / t, mem))
            # (d) the yardstick and the ratio, in one process: rounds of both in turn (A B,
            # B A, A B), so a change of the machine's speed meets both alike
            compare.append(run_compare([readback, "--shader", shader, "--frames", str(n), "--rounds", "3", *common],
                                       cwd=tmp, env=env))
            # (c) the encoder alone on the same frames, with the recorder's arguments
            with open(raw, "rb") as stream:
                t, mem = run_measured(["ffmpeg", *ff_args], cwd=tmp, env=env, stdin=stream)
            runs["c"].append((n / t, mem))
            # (a) the real thing
            out = tmp / "rec.mp4"
            out.unlink(missing_ok=True)
            t, mem = run_measured([lumo, "-i", shader, "-s", args.size, "-r", str(args.fps), "rec",
                                   "-l", str(n // args.fps), "-o", out], cwd=tmp, env=env)
            runs["a"].append((n / t, mem))
            recorded = probe_frames(out)
            if recorded != n:
                sys.exit(f"lumo rec wrote {recorded} frames, expected {n}")
            # (e) the same with the audio analysis
            if args.audio:
                out.unlink()
                t, mem = run_measured([lumo, "-i", shader, "-s", args.size, "-r", str(args.fps), "-a", song,
                                       "rec", "-l", str(n // args.fps), "-o", out], cwd=tmp, env=env)
                runs["e"].append((n / t, mem))

    a, b, c = (max(fps for fps, _ in runs[k]) for k in "abc")
    kinds = "abce" if args.audio else "abc"
    # Peak resident memory over all rounds; for (a) that of lumo or of its ffmpeg,
    # whichever is larger (a child's figure covers the children it waited for).
    mem_a, mem_b, mem_c = (max(m for _, m in runs[k]) for k in "abc")
    for k in kinds:
        print(f"rounds ({k}): " + ", ".join(f"{fps:.2f}" for fps, _ in runs[k]) + " frames/s")
    s = 1.0 / (1.0 / b + 1.0 / c)
    cores = os.cpu_count()
    print(f"recording {args.size} at {args.fps} fps, {n} frames, {cores} cores, best of {args.rounds} rounds")
    print(f"(a) lumo rec              {a:8.2f} frames/s   peak memory {mem_a / 1024:8.1f} MiB")
    print(f"(b) render + read-back    {b:8.2f} frames/s   peak memory {mem_b / 1024:8.1f} MiB")
    print(f"(c) ffmpeg encode alone   {c:8.2f} frames/s   peak memory {mem_c / 1024:8.1f} MiB")
    d = max(f["baseline"] for f in compare)
    ratios = sorted(f["ratio"] for f in compare)
    print(f"(d) baseline RGBA8 + sync {d:8.2f} frames/s   render + read-back / baseline: "
          + ", ".join(f"{r:.3f}" for r in ratios) + f" (median {ratios[len(ratios) // 2]:.3f})")
    print(f"s = 1/(1/b + 1/c)         {s:8.2f} frames/s")
    print(f"a/min(b, c)               {a / min(b, c):8.3f}")
    print(f"a/s                       {a / s:8.3f}   (goal on a CPU renderer: >= 1.0)")
    if args.audio:
        e, mem_e = max(fps for fps, _ in runs["e"]), max(m for _, m in runs["e"])
        print(f"(e) lumo rec -a song.wav  {e:8.2f} frames/s   peak memory {mem_e / 1024:8.1f} MiB")
        print(f"e/a                       {e / a:8.3f}   (goal: >= 0.97)")


if __name__ == "__main__":
    main()
