#!/usr/bin/env python3
"""The window's responsiveness during a run: a generated site of --pages pages
served by nginx on 127.0.0.1 is mirrored with --threads threads by the program
with its window (Qt's offscreen platform; bench/window_latency, the program
with a timer due every 10 ms on the UI thread whose lateness it records), and
by netcrane without the window, --runs times each in turn on the same site.
Prints the timer's lateness (median, 99th percentile, largest) and the wall
times with their ratio, window / windowless.

  python3 bench/window_bench.py [--build build/release] [--pages 1000] [--threads 10] [--runs 3]
"""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mirrorlib  # noqa: E402


def run(work, argv, env, log):
    """(exit status, wall seconds, standard output)."""
    started = time.monotonic()
    with open(os.path.join(work.dir, log), "wb") as errors:
        result = subprocess.run(argv, env=env, cwd=work.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=errors, text=True, timeout=3600)
    return result.returncode, time.monotonic() - started, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", help="the build folder (build/release)")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--threads", type=int, default=10)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    work = mirrorlib.Workspace(mirrorlib.build_folder(args.build))
    site_root = os.path.join(work.dir, "site")
    paths = mirrorlib.Site(args.pages).write(site_root)
    nginx = mirrorlib.Nginx(work.dir, site_root)
    start = "http://127.0.0.1:%d/index.html" % nginx.port
    window_env = dict(work.env, QT_QPA_PLATFORM="offscreen")
    walls = {False: [], True: []}
    samples = []
    ok = True
    try:
        print("window: nginx, %d files, %d threads, %d runs each" % (len(paths), args.threads, args.runs))
        for n in range(args.runs):
            for window in (False, True):
                label = "%s-%d" % ("window" if window else "windowless", n)
                project = work.make_project(label, start, depth=args.pages, threads=args.threads, delay=0)
                if window:
                    status, wall, out = run(work, [work.program("window_latency"), "-r", "-e", project],
                                            window_env, label + ".log")
                    fields = out.split()
                    figures = dict(zip(fields[0::2], fields[1::2]))
                    samples.append(figures)
                    print("  %-14s %.2f s  timer lateness (ms): median %s  p99 %s  max %s  (%s samples)" %
                          (label, wall, figures.get("median"), figures.get("p99"), figures.get("max"),
                           figures.get("samples")))
                else:
                    status, wall, _ = run(work, [work.program("netcrane"), "--no-window", "-r", "-e", project],
                                          work.env, label + ".log")
                    print("  %-14s %.2f s" % (label, wall))
                files = sum(1 for s, _, p in work.entries(project) if 200 <= s < 300 and p)
                if status != 0 or files != len(paths):
                    print("  %s: exit status %d, %d of %d files" % (label, status, files, len(paths)))
                    ok = False
                walls[window].append(wall)
    finally:
        nginx.stop()
        work.close()
    a, b = mirrorlib.median(walls[False]), mirrorlib.median(walls[True])
    print("  wall, window / windowless: %.2fx (medians %.2f s / %.2f s)" % (b / a if a else 0, b, a))
    if samples:
        worst = max(float(s.get("max", 0)) for s in samples)
        p99 = mirrorlib.median([float(s.get("p99", 0)) for s in samples])
        print("  timer lateness: p99 %.2f ms (median of runs), largest %.2f ms (aims: 50 and 200)" % (p99, worst))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
