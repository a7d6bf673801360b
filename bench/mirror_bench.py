#!/usr/bin/env python3
"""The mirror benchmark: netcrane mirrors a generated site from a server on
127.0.0.1, unattended (netcrane -r -e), with 10 threads and no request delay.

  python3 bench/mirror_bench.py [throughput|latency|scale|peers|all] [options]

throughput  nginx serves a site of --pages pages (1,000); prints files per
            second, CPU seconds, peak memory and memory per URL entry.
latency     the delay server holds every answer --latency-ms (20 ms); prints
            the achieved concurrency against the 10 threads allowed.
scale       the throughput run at --pages and at --large pages (100,000);
            prints how the CPU cost per file grows.
peers       netcrane and wget2 (-m -k -p --max-threads=10) mirror the same
            sites in one run, interleaved, --runs times each (5): the
            generated site of --pages pages, the Python documentation
            (Debian's python3.11-doc) and, with --peer-large N, a generated
            site of N pages (20,000 is a useful size; slow). Prints the
            medians of wall and CPU time of both and netcrane's ratios.
            --also LABEL=PROGRAM (repeatable) adds another netcrane program
            (an older build, say) to the same rounds, so a change is
            measured against its base in one run of the shared machine.
window      the UI thread's CPU time per retrieved file with the window open
            (Qt's offscreen platform) against the run without it, on the
            generated site of --pages pages beyond a one-page run's fixed
            cost, --runs runs of each (5), interleaved; prints the medians
            and their ratio.
all         (the default) the first three.

Memory per URL entry is the growth of the run's peak resident memory over a
one-page run, divided by the project's URL entries after the run: everything
a run holds for its entries (database, queues, pools, allocator slack), as
the kernel counts it (ru_maxrss). It is the figure to judge by; the heap
figure of bench/urldatabase_bench counts only the URL database's own
allocations, without the run around it.

With --terminal netcrane's standard error is the benchmark's own (not a
log), so that `script -qc "python3 bench/mirror_bench.py throughput
--terminal"` measures the run with its status line on a terminal.

Every run checks that the mirror is complete: each file of the generated
site saved at its local path, images byte for byte; of the Python
documentation, each file that wget2 saved. Needs the release build
(bash scripts/build.sh release), nginx, wget2 and python3.11-doc
(scripts/packages.txt).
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

THREADS = 10


def mirror(work, site, server, label):
    """Mirrors the served site once; the figures of the run."""
    start = "http://127.0.0.1:%d/index.html" % server.port
    project = work.make_project(label, start, depth=1000, threads=THREADS, delay=0)
    status, wall, cpu, peak = work.run("-r", "-e", project)
    log = work.log_tail() if status else ""
    entries = work.entries(project)
    folder = project[:-len(".ncx")] + "/"
    base = "http://127.0.0.1:%d/" % server.port
    wrong, renamed = mirrorlib.check_mirror(site.root, site.paths, folder, entries, base)
    saved = sum(1 for s, _, p in entries if 200 <= s < 300 and p)
    return {"label": label, "status": status, "wall": wall, "cpu": cpu, "peak": peak,
            "entries": len(entries), "files": saved, "expected": len(site.paths), "wrong": wrong, "renamed": renamed, "log": log}


def report(r, baseline=None):
    print("  %-12s exit %d, %d of %d files in %.2f s: %.0f files/s" %
          (r["label"], r["status"], r["files"], r["expected"], r["wall"], r["files"] / max(r["wall"], 1e-9)))
    per_file = r["cpu"] / max(r["files"], 1)
    print("  %-12s CPU %.2f s (%.3f ms a file), peak memory %.1f MB, %d URL entries" %
          ("", r["cpu"], per_file * 1000, r["peak"] / 1e6, r["entries"]))
    if baseline is not None and r["entries"]:
        print("  %-12s memory per URL entry %.0f bytes (peak less the %.1f MB of a one-page run)" %
              ("", (r["peak"] - baseline) / r["entries"], baseline / 1e6))
    if r["status"] != 0:
        print("  %-12s FAILED: the program's exit status is %d; its log ends:\n%s" % ("", r["status"], r["log"]))
    if r["wrong"]:
        print("  %-12s INCOMPLETE: %d files missing or different, first: %s" %
              ("", len(r["wrong"]), ", ".join(r["wrong"][:5])))
    if r["renamed"]:
        print("  %-12s %d files saved under another name than their address's path, first: %s" %
              ("", len(r["renamed"]), ", ".join(r["renamed"][:5])))
    return r["status"] == 0 and not r["wrong"]


class Served:
    def __init__(self, work, pages, name):
        self.root = os.path.join(work.dir, name + "-site")
        self.paths = mirrorlib.Site(pages).write(self.root)


def baseline_peak(work):
    site = Served(work, 1, "one")
    nginx = mirrorlib.Nginx(work.dir, site.root)
    try:
        return mirror(work, site, nginx, "one-page")["peak"]
    finally:
        nginx.stop()


def throughput(work, pages, baseline, label):
    site = Served(work, pages, label)
    nginx = mirrorlib.Nginx(work.dir, site.root)
    try:
        r = mirror(work, site, nginx, label)
    finally:
        nginx.stop()
    ok = report(r, baseline)
    return r, ok


def latency(work, pages, delay_ms):
    site = Served(work, pages, "latency")
    server = mirrorlib.DelayServer(work.build, site.root, delay_ms)
    try:
        r = mirror(work, site, server, "latency")
    finally:
        figures = server.stop()
    ok = report(r)
    rate = r["files"] / max(r["wall"], 1e-9)
    bound = THREADS / (delay_ms / 1000.0)
    print("  %-12s %.0f files/s of the %.0f that %d threads allow at %d ms: %.0f%%" %
          ("", rate, bound, THREADS, delay_ms, 100.0 * rate / bound))
    # A connection counts until the server has seen it closed, so a closed
    # one may still count for a moment while the next one is asked.
    print("  %-12s answers held at once while the server was asked: mean %.2f (%.0f%%), most %d (of %d allowed;"
          " a closed connection counts until the server sees the close)" %
          ("", figures.get("mean_held", 0), 100.0 * figures.get("mean_held", 0) / THREADS, figures.get("most_held", 0),
           THREADS))
    print("  %-12s the server was asked for %.2f s of the run's %.2f s" % ("", figures.get("span_s", 0), r["wall"]))
    return ok


def saved_paths(folder):
    """The files below the mirror folder, as paths of the site ("/a/b")."""
    paths = set()
    for host in os.listdir(folder) if os.path.isdir(folder) else []:
        if os.path.isdir(os.path.join(folder, host)):
            paths.update(mirrorlib.files_below(os.path.join(folder, host)))
    return paths


class PeerSite:
    """One site of the peer comparison: served by nginx for all its runs."""

    def __init__(self, work, label, root, paths):
        self.label = label
        self.root = root
        self.paths = paths  # the files a complete mirror holds; None: as wget2 saved them
        self.nginx = mirrorlib.Nginx(work.dir, root)
        self.start = "http://127.0.0.1:%d/index.html" % self.nginx.port
        self.runs = {}  # label: [(wall, cpu, peak)], "netcrane", "wget2" and each --also
        self.saved = {}  # label: files saved in the last run
        self.faults = []
        self.notes = set()


def peer_netcrane(work, site, n, label="netcrane", program=None):
    name = "%s-%s%d" % (site.label, label, n)
    project = work.make_project(name, site.start, depth=1000, threads=THREADS, delay=0)
    status, wall, cpu, peak = work.run("-r", "-e", project, program=program)
    folder = project[:-len(".ncx")]
    # The addresses saved, as wget2 names its files: path and query.
    base = site.start[:site.start.index("/", len("http://"))]
    saved = set(url[len(base):] for s, url, local in work.entries(project)
                if 200 <= s < 300 and local and url.startswith(base + "/")
                and os.path.isfile(os.path.join(folder, local)))
    if status:
        site.faults.append("%s exit %d: %s" % (label, status, work.log_tail(5).strip()))
    shutil.rmtree(folder, ignore_errors=True)
    os.remove(project)
    return (wall, cpu, peak), saved


def peer_wget2(work, site, n):
    folder = os.path.join(work.dir, "%s-wget2-%d" % (site.label, n))
    status, wall, cpu, peak = work.run_wget2(site.start, folder, THREADS)
    saved = saved_paths(folder)
    # wget2 ends with 8 when a server answered an error, as the Python
    # documentation's few broken links make it; only other ends are faults.
    if status not in (0, 8):
        site.faults.append("wget2 exit %d" % status)
    shutil.rmtree(folder, ignore_errors=True)
    return (wall, cpu, peak), saved


def peers(work, pages, large, runs, also=()):
    programs = [("netcrane", None)] + list(also)
    sites = []
    try:
        generated = Served(work, pages, "peer-generated")
        sites.append(PeerSite(work, "generated %d" % pages, generated.root, set(generated.paths)))
        if os.path.isdir(mirrorlib.PYTHON_DOCS):
            sites.append(PeerSite(work, "python-docs", mirrorlib.PYTHON_DOCS, None))
        else:
            print("  (no %s: install python3.11-doc)" % mirrorlib.PYTHON_DOCS)
        if large:
            big = Served(work, large, "peer-large")
            sites.append(PeerSite(work, "generated %d" % large, big.root, set(big.paths)))
        for site in sites:
            site.label = site.label.replace(" ", "-")
            for n in range(runs):
                # Each round starts with the next program, so none always
                # meets the cache and the machine in the same state.
                order = [("wget2", None)] + programs
                shift = n % len(order)
                for label, program in order[shift:] + order[:shift]:
                    if label == "wget2":
                        figures, saved = peer_wget2(work, site, n)
                    else:
                        figures, saved = peer_netcrane(work, site, n, label, program)
                    site.runs.setdefault(label, []).append(figures)
                    site.saved[label] = saved
                wg_saved = site.saved["wget2"]
                for label, _ in programs:
                    nc_saved = site.saved[label]
                    if site.paths is not None:
                        for who, saved in ((label, nc_saved), ("wget2", wg_saved)):
                            missing = sorted(site.paths - saved)
                            if missing:
                                site.faults.append("%s lacks %d of %d files, first: %s" %
                                                   (who, len(missing), len(site.paths), ", ".join(missing[:3])))
                    else:
                        # A real site: the two need not agree on every link; say where not.
                        for a, b, saved in (("wget2", label, wg_saved - nc_saved),
                                            (label, "wget2", nc_saved - wg_saved)):
                            if saved:
                                site.notes.add("%s saved %d files that %s did not: %s" %
                                               (a, len(saved), b, ", ".join(sorted(saved)[:3])))
    finally:
        for site in sites:
            site.nginx.stop()
    ok = True
    print("  %-18s %-10s %21s %21s %15s" % ("", "", "wall / CPU", "wget2 wall / CPU", "ratio"))
    for site in sites:
        ww = mirrorlib.median([r[0] for r in site.runs["wget2"]])
        wc = mirrorlib.median([r[1] for r in site.runs["wget2"]])
        for label, _ in programs:
            nw = mirrorlib.median([r[0] for r in site.runs[label]])
            nc = mirrorlib.median([r[1] for r in site.runs[label]])
            print("  %-18s %-10s %8.2f s / %6.2f s %8.2f s / %6.2f s %6.2fx / %5.2fx" %
                  (site.label, label, nw, nc, ww, wc, nw / max(ww, 1e-9), nc / max(wc, 1e-9)))
        print("  %-18s files saved: %s; medians of %d runs each; peak memory %s" %
              ("", ", ".join("%s %d" % (label, len(site.saved[label])) for label in site.saved), runs,
               ", ".join("%s %.0f MB" % (label, mirrorlib.median([r[2] for r in site.runs[label]]) / 1e6)
                         for label in site.runs)))
        for note in sorted(site.notes):
            print("  %-18s note: %s" % ("", note))
        for fault in sorted(set(site.faults)):
            print("  %-18s FAULT: %s" % ("", fault))
            ok = False
    return ok


def ui_thread_run(work, project, window):
    """Runs netcrane -r -e on the project, with or without its window; (exit
    status, wall seconds, CPU seconds of its main thread, the UI thread).
    The main thread's figure is read from /proc every few milliseconds while
    the program runs; the last reading stands for the whole run."""
    env = dict(work.env)
    if window:
        env["QT_QPA_PLATFORM"] = "offscreen"
    tick = os.sysconf("SC_CLK_TCK")
    with open(os.path.join(work.dir, "netcrane-window.log" if window else "netcrane.log"), "wb") as log:
        started = time.monotonic()
        process = subprocess.Popen([work.program("netcrane"), "-r", "-e", project], env=env, cwd=work.dir,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        stat = "/proc/%d/task/%d/stat" % (process.pid, process.pid)
        ui = 0.0
        while process.poll() is None:
            try:
                with open(stat) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                ui = (int(fields[11]) + int(fields[12])) / tick  # utime, stime
            except (OSError, IndexError, ValueError):
                pass
            time.sleep(0.003)
        return process.returncode, time.monotonic() - started, ui


def window_cost(work, pages, runs):
    """The UI thread's cost per retrieved file with and without the window.
    A run of a one-page site in the same way gives each mode's fixed cost
    (start-up, and with the window its drawing and the end-of-run notice
    that closes itself after its countdown); the cost per file is what the
    large site costs beyond it, over the files beyond the one."""
    sites = {"one": Served(work, 1, "window-one"), "site": Served(work, pages, "window")}
    servers = {name: mirrorlib.Nginx(work.dir, site.root) for name, site in sites.items()}
    figures = {(w, name): [] for w in (False, True) for name in sites}
    files_of = {}
    ok = True
    try:
        for run in range(runs):
            for window in (False, True):
                for name, site in sites.items():
                    start = "http://127.0.0.1:%d/index.html" % servers[name].port
                    label = "%s-%s-%d" % ("window" if window else "windowless", name, run)
                    project = work.make_project(label, start, depth=1000, threads=THREADS, delay=0)
                    status, wall, ui = ui_thread_run(work, project, window)
                    files = sum(1 for s, _, p in work.entries(project) if 200 <= s < 300 and p)
                    ok = ok and status == 0 and files == len(site.paths)
                    files_of[name] = files
                    figures[(window, name)].append((ui, wall))
    finally:
        for server in servers.values():
            server.stop()
    extra_files = max(files_of.get("site", 1) - files_of.get("one", 1), 1)
    per_file = {}
    for window in (False, True):
        fixed = mirrorlib.median([u for u, _ in figures[(window, "one")]])
        whole = mirrorlib.median([u for u, _ in figures[(window, "site")]])
        wall = mirrorlib.median([w for _, w in figures[(window, "site")]])
        per_file[window] = (whole - fixed) / extra_files
        print("  %-12s UI thread %.3f ms a file beyond a fixed %.3f s; the whole run %.3f s of UI thread, wall %.2f s"
              " (medians of %d)" % ("window" if window else "windowless", per_file[window] * 1000, fixed, whole, wall,
                                    runs))
    a, b = per_file[False], per_file[True]
    print("  UI thread cost per file, window / windowless: %.2fx" % (b / a if a else 0))
    if not ok:
        print("  FAILED: a run did not complete or missed files")
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("what", nargs="?", default="all", choices=["throughput", "latency", "scale", "peers", "window", "all"])
    parser.add_argument("--build", help="the build folder (build/release)")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--large", type=int, default=100000)
    parser.add_argument("--latency-ms", type=int, default=20)
    parser.add_argument("--runs", type=int, default=5, help="runs of each program per site (peers)")
    parser.add_argument("--peer-large", type=int, default=0, help="a generated site of this many pages (peers)")
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=PROGRAM",
                        help="another netcrane program in the same rounds (peers)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--tmp", help="where the temporary folder goes")
    parser.add_argument("--terminal", action="store_true",
                        help="netcrane writes to this standard error, not to a log: under a terminal"
                        " (script -qc) it shows its status line")
    args = parser.parse_args()

    work = mirrorlib.Workspace(mirrorlib.build_folder(args.build), keep=args.keep, base=args.tmp)
    work.terminal = args.terminal
    ok = True
    try:
        if args.what == "peers":
            print("peers: nginx, netcrane and wget2 with %d threads, interleaved, medians of %d" % (THREADS, args.runs))
            also = []
            for item in args.also:
                label, _, program = item.partition("=")
                if not label or not os.access(program, os.X_OK):
                    parser.error("--also wants LABEL=PROGRAM, an executable netcrane: %s" % item)
                also.append((label, os.path.abspath(program)))
            return 0 if peers(work, args.pages, args.peer_large, args.runs, also) else 1
        if args.what == "window":
            print("window: nginx, %d pages, %d threads, the UI thread with and without the window, %d runs each" %
                  (args.pages, THREADS, args.runs))
            return 0 if window_cost(work, args.pages, args.runs) else 1
        baseline = baseline_peak(work)
        small = None
        if args.what in ("throughput", "scale", "all"):
            print("throughput: nginx, %d pages, %d threads, no request delay" % (args.pages, THREADS))
            small, good = throughput(work, args.pages, baseline, "%d-pages" % args.pages)
            ok = ok and good
        if args.what in ("latency", "all"):
            print("latency: every answer held %d ms, %d pages" % (args.latency_ms, args.pages))
            ok = latency(work, args.pages, args.latency_ms) and ok
        if args.what in ("scale", "all"):
            print("scale: nginx, %d pages" % args.large)
            large, good = throughput(work, args.large, baseline, "%d-pages" % args.large)
            ok = ok and good
            a = small["cpu"] / max(small["files"], 1)
            b = large["cpu"] / max(large["files"], 1)
            wa = small["wall"] / max(small["files"], 1)
            wb = large["wall"] / max(large["files"], 1)
            print("  cost per file: CPU %.3f ms at %d pages, %.3f ms at %d pages: %.2fx; wall %.3f ms and %.3f ms: %.2fx"
                  % (a * 1000, args.pages, b * 1000, args.large, b / a if a else 0, wa * 1000, wb * 1000,
                     wb / wa if wa else 0))
    finally:
        work.close()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
