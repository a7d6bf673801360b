#!/usr/bin/env python3
"""The demonstration run of the README's first command: netcrane-project writes a
small project, nginx serves a small generated site on 127.0.0.1, and netcrane
mirrors it. With a display (DISPLAY or WAYLAND_DISPLAY) the window opens on the
project and starts the run (netcrane -r demo.ncx), and stays until it is closed;
it installs the desktop entry and the project file type for the user. Without
one the run is unattended (netcrane -r -e demo.ncx). The project and its mirror
stay in a folder under the build folder, which is printed at the end.

  python3 bench/demo.py [--build build/release] [--pages 40]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mirrorlib  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", help="the build folder (build/release)")
    parser.add_argument("--pages", type=int, default=40)
    args = parser.parse_args()

    build = mirrorlib.build_folder(args.build)
    work = mirrorlib.Workspace(build, keep=True, base=build)
    site_root = os.path.join(work.dir, "site")
    paths = mirrorlib.Site(args.pages).write(site_root)
    nginx = mirrorlib.Nginx(work.dir, site_root)
    try:
        start = "http://127.0.0.1:%d/index.html" % nginx.port
        project = work.make_project("demo", start, depth=20, threads=4, delay=0)
        print("serving %d files at %s" % (len(paths), start))
        display = {k: os.environ[k] for k in ("DISPLAY", "WAYLAND_DISPLAY") if os.environ.get(k)}
        if display:
            # The window's desktop entry, file type and icon go to the user's
            # own data folder; the settings stay the demonstration's.
            work.env.update(display)
            work.env["XDG_DATA_HOME"] = os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share")
            print("running: netcrane -r %s (close the window to end the demonstration)" % project)
            status, wall, _, _ = work.run("-r", project, limit=24 * 3600)
        else:
            print("no display: running the demonstration unattended: netcrane -r -e %s" % project)
            status, wall, _, _ = work.run("-r", "-e", project, limit=600)
    finally:
        nginx.stop()
    folder = project[:-len(".ncx")]
    wrong, _ = mirrorlib.check_mirror(site_root, paths, folder + "/", work.entries(project),
                                      "http://127.0.0.1:%d/" % nginx.port)
    print("netcrane ended with exit status %d after %.2f s" % (status, wall))
    if status != 0:
        print(work.log_tail(), end="")
    print("%d of %d files mirrored into %s/" % (len(paths) - len(wrong), len(paths), folder))
    print("open %s/127.0.0.1/index.html in a browser to see the copy" % folder)
    return 0 if status == 0 and not wrong else 1


if __name__ == "__main__":
    sys.exit(main())
