#!/usr/bin/env python3
"""The window's responsiveness during a run: a generated site of --pages pages
served by nginx on 127.0.0.1 is mirrored with --threads threads by the program
with its window (Qt's offscreen platform; bench/window_latency, the program
with a timer due every 10 ms on the UI thread whose lateness it records, and
which cancels the end notice as soon as it shows, as a user would), by the
same with a project whose first starting address has --big files (retrieved
by a run before; the site is handed to it as a second address, so the file
list shows that many entries while the site is mirrored), and by netcrane without the window, --runs times each in turn on
the same site. Prints the timer's lateness (median, 99th percentile, largest),
the file list's rows and the wall times with their ratios to windowless.

  python3 bench/window_bench.py [--build build/release] [--pages 1000] [--threads 10] [--runs 3]
                                [--big 100000]
"""

import argparse
import os
import shutil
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
    parser.add_argument("--big", type=int, default=100000,
                        help="entries of the listed starting address (0: no such variant)")
    args = parser.parse_args()

    work = mirrorlib.Workspace(mirrorlib.build_folder(args.build))
    site_root = os.path.join(work.dir, "site")
    paths = mirrorlib.Site(args.pages).write(site_root)
    if args.big:
        # One page that shows that many small pictures: the files of its
        # starting address.
        os.makedirs(os.path.join(site_root, "big", "b"), exist_ok=True)
        with open(os.path.join(site_root, "big", "index.html"), "w") as page:
            page.write("<html><body>\n")
            page.writelines('<img src="b/i%d.gif">\n' % i for i in range(args.big))
            page.write("</body></html>\n")
        for i in range(args.big):
            with open(os.path.join(site_root, "big", "b", "i%d.gif" % i), "wb") as picture:
                picture.write(b"GIF89a")
    nginx = mirrorlib.Nginx(work.dir, site_root)
    start = "http://127.0.0.1:%d/index.html" % nginx.port
    big_start = "http://127.0.0.1:%d/big/index.html" % nginx.port
    window_env = dict(work.env, QT_QPA_PLATFORM="offscreen")
    variants = ["windowless", "window"] + (["window+list"] if args.big else [])
    walls = {v: [] for v in variants}
    samples = {v: [] for v in variants}
    ok = True
    known = None
    try:
        print("window: nginx, %d files, %d threads, %d runs each%s" %
              (len(paths), args.threads, args.runs,
               ", the listed address with %d entries" % args.big if args.big else ""))
        for n in range(args.runs):
            for variant in variants:
                label = "%s-%d" % (variant, n)
                extra = []
                if variant == "window+list":
                    # A copy of a project that has retrieved the listed
                    # address's files; the site is handed to it as a second address.
                    if known is None:
                        known = os.path.join(work.dir, "known.ncx")
                        work.tool("--set", "ThreadCount=%d" % args.threads, "--set", "RequestDelay=0",
                                  "--set", "ReplicateDirectories=1", "--start", big_start, "--depth", "0", known)
                        status, wall, _ = run(work, [work.program("netcrane"), "--no-window", "-r", "-e", known],
                                              work.env, "known.log")
                        print("  %-14s %.2f s  (the listed address's %d files, once)" % ("known", wall, args.big))
                        if status != 0:
                            print("  known: exit status %d" % status)
                            ok = False
                    project = os.path.join(work.dir, label + ".ncx")
                    shutil.copyfile(known, project)
                    subprocess.run(["cp", "-al", known[:-len(".ncx")], project[:-len(".ncx")]], check=True)
                    extra = ["--add", start, str(args.pages)]
                    expected = len(paths) + args.big + 1
                else:
                    project = work.make_project(label, start, depth=args.pages, threads=args.threads, delay=0)
                    expected = len(paths)
                if variant == "windowless":
                    status, wall, _ = run(work, [work.program("netcrane"), "--no-window", "-r", "-e", project],
                                          work.env, label + ".log")
                    print("  %-14s %.2f s" % (label, wall))
                else:
                    status, wall, out = run(work, [work.program("window_latency")] + extra + ["-r", "-e", project],
                                            window_env, label + ".log")
                    fields = out.split()
                    figures = dict(zip(fields[0::2], fields[1::2]))
                    samples[variant].append(figures)
                    print("  %-14s %.2f s  timer lateness (ms): median %s  p99 %s  max %s at %s s, end notice at %s s"
                          "  (%s samples, %s rows)" %
                          (label, wall, figures.get("median"), figures.get("p99"), figures.get("max"),
                           figures.get("max_at"), figures.get("notice"), figures.get("samples"), figures.get("rows")))
                files = sum(1 for s, _, p in work.entries(project) if 200 <= s < 300 and p)
                if status != 0 or files != expected:
                    print("  %s: exit status %d, %d of %d files" % (label, status, files, expected))
                    ok = False
                walls[variant].append(wall)
    finally:
        nginx.stop()
        work.close()
    base = mirrorlib.median(walls["windowless"])
    for variant in variants[1:]:
        wall = mirrorlib.median(walls[variant])
        print("  wall, %s / windowless: %.2fx (medians %.2f s / %.2f s; the end notice cancelled at once)" %
              (variant, wall / base if base else 0, wall, base))
        if samples[variant]:
            worst = max(float(s.get("max", 0)) for s in samples[variant])
            p99 = mirrorlib.median([float(s.get("p99", 0)) for s in samples[variant]])
            print("  %s timer lateness: p99 %.2f ms (median of runs), largest %.2f ms (aims: 50 and 200)" %
                  (variant, p99, worst))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
