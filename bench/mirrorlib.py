"""Pieces shared by the mirror benchmark and the demonstration run.

A generated site (pages with a fan-out of links in nested folders, one image
per page, a style sheet with a background image) or a real one (the Python
documentation of Debian's python3.11-doc), served on 127.0.0.1 by nginx or
by the delay server, mirrored by the netcrane program running unattended on
a project that netcrane-project writes, and by wget2 as the peer. Everything runs
in one temporary folder with its own settings, keys and runtime folder, so
the user's own settings are neither read nor changed.
"""

import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The colours of the generated pages' background images: a 1x1 GIF each.
GIF_HEAD = b"GIF89a\x01\x00\x01\x00\x80\x00\x00"
GIF_TAIL = b"!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;"


def gif(seed, size):
    """A small GIF of about `size` bytes, its comment block unique to the seed."""
    colours = bytes([seed & 0xFF, (seed >> 8) & 0xFF, (seed >> 16) & 0xFF, 255, 255, 255])
    rng = random.Random(seed)
    comment = b""
    left = max(0, size - len(GIF_HEAD) - len(colours) - len(GIF_TAIL) - 3)
    while left > 0:
        n = min(255, left)
        comment += bytes([n]) + rng.randbytes(n)
        left -= n + 1
    return GIF_HEAD + colours + b"!\xfe" + comment + b"\x00" + GIF_TAIL


class Site:
    """A generated site: page i lies in /a<i%10>/b<i/10%10>/ (every third page
    one folder deeper), links to its children i*F+1 .. i*F+F, to its parent
    and to one other page, shows its own image and uses the one style sheet,
    whose background image is the last file."""

    def __init__(self, pages, fanout=8, seed=1):
        self.pages = pages
        self.fanout = fanout
        self.seed = seed

    def page_path(self, i):
        if i == 0:
            return "/index.html"
        folder = "/a%d/b%d/" % (i % 10, i // 10 % 10)
        if i % 3 == 0:
            folder += "c%d/" % (i // 100 % 10)
        return folder + "p%d.html" % i

    def image_path(self, i):
        return "/img/a%d/i%d.gif" % (i % 10, i)

    STYLE = "/style/site.css"
    BACKGROUND = "/style/bg.gif"

    def files(self):
        """Every file of the site: (path, bytes)."""
        rng = random.Random(self.seed)
        words = ["alpha", "bravo", "crane", "delta", "mirror", "offline", "harbour", "signal", "copy", "page"]
        text = " ".join(rng.choice(words) for _ in range(150))
        for i in range(self.pages):
            links = [c for c in range(i * self.fanout + 1, i * self.fanout + self.fanout + 1) if c < self.pages]
            if i:
                links.append((i - 1) // self.fanout)
                links.append(rng.randrange(self.pages))
            items = "".join('<li><a href="%s">page %d</a></li>\n' % (self.page_path(c), c) for c in links)
            page = ('<!DOCTYPE html>\n<html><head><title>Page %d</title>\n'
                    '<link rel="stylesheet" href="%s"></head>\n<body>\n<h1>Page %d</h1>\n'
                    '<img src="%s" alt="picture %d">\n<p>%s</p>\n<ul>\n%s</ul>\n</body></html>\n'
                    % (i, self.STYLE, i, self.image_path(i), i, text, items))
            yield self.page_path(i), page.encode()
            yield self.image_path(i), gif(self.seed * 1000003 + i, 600 + i % 7 * 200)
        yield self.STYLE, ("body { background: url(bg.gif); font-family: sans-serif; }\n"
                           "h1 { color: #224; }\n").encode()
        yield self.BACKGROUND, gif(self.seed, 400)

    def write(self, root):
        """Writes the site below root; the list of its paths."""
        paths = []
        for path, data in self.files():
            target = root + path
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
            paths.append(path)
        return paths


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, process, what, limit=20.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("%s ended before it listened" % what)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.02)
    raise RuntimeError("%s did not listen on port %d" % (what, port))


def find_program(name):
    for folder in os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/usr/bin", "/sbin"]:
        candidate = os.path.join(folder, name)
        if folder and os.access(candidate, os.X_OK):
            return candidate
    raise RuntimeError("%s was not found: install the packages of scripts/packages.txt" % name)


class Nginx:
    """nginx serving a folder on a free port of 127.0.0.1."""

    def __init__(self, work, root):
        self.dir = os.path.join(work, "nginx")
        os.makedirs(os.path.join(self.dir, "logs"), exist_ok=True)
        os.makedirs(os.path.join(self.dir, "tmp"), exist_ok=True)
        self.port = free_port()
        conf = os.path.join(self.dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write("""daemon off;
master_process off;
worker_processes 1;
pid %(d)s/nginx.pid;
error_log %(d)s/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path %(d)s/tmp/body;
  proxy_temp_path %(d)s/tmp/proxy;
  fastcgi_temp_path %(d)s/tmp/fastcgi;
  uwsgi_temp_path %(d)s/tmp/uwsgi;
  scgi_temp_path %(d)s/tmp/scgi;
  types { text/html html htm; text/css css; application/javascript js; application/json json;
          image/gif gif; image/png png; image/svg+xml svg; image/jpeg jpg; text/plain txt py;
          application/xml xml; application/gzip gz; }
  default_type application/octet-stream;
  keepalive_requests 100000;
  server { listen 127.0.0.1:%(p)d; root %(r)s; }
}
""" % {"d": self.dir, "p": self.port, "r": root})
        self.process = subprocess.Popen([find_program("nginx"), "-e", self.dir + "/logs/error.log",
                                         "-p", self.dir + "/", "-c", conf],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=open(self.dir + "/logs/stderr.log", "wb"))
        wait_listening(self.port, self.process, "nginx")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class DelayServer:
    """The benchmark's delay server: every answer held for delay_ms."""

    def __init__(self, build, root, delay_ms):
        self.process = subprocess.Popen([os.path.join(build, "bench", "delayserver"), root, str(delay_ms)],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 2 or line[0] != "port":
            raise RuntimeError("the delay server did not start")
        self.port = int(line[1])

    def stop(self):
        """Ends the server; its figures: answers, most_held, mean_held, span_s."""
        self.process.terminate()
        out = self.process.stdout.read().split()
        self.process.wait()
        return {out[i]: float(out[i + 1]) for i in range(0, len(out) - 1, 2)}


class Workspace:
    """A temporary folder with the program's own settings, keys and runtime
    folder, and the environment that points the program at them."""

    def __init__(self, build, keep=False, base=None):
        self.build = build
        self.keep = keep
        # netcrane's standard error: the log file, or (True) this process's
        # own, so that under a terminal it shows its status line there.
        self.terminal = False
        self.dir = tempfile.mkdtemp(prefix="netcrane-mirror-", dir=base)
        # No proxy, and no display: netcrane runs without its window unless
        # a benchmark asks for it (QT_QPA_PLATFORM).
        self.env = {k: v for k, v in os.environ.items()
                    if k.lower() not in ("http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy")
                    and k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_RUNTIME_DIR", "run")):
            path = os.path.join(self.dir, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            self.env[name] = path
        self.env["no_proxy"] = "*"
        self.tool("--loopback-settings")

    def program(self, name):
        sub = "shell" if name.startswith("netcrane") else "bench"
        path = os.path.join(self.build, sub, name)
        if not os.access(path, os.X_OK):
            raise RuntimeError("%s is not built: bash scripts/build.sh release" % path)
        return path

    def tool(self, *args):
        result = subprocess.run([self.program("netcrane-project")] + list(args), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise RuntimeError("netcrane-project %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def make_project(self, name, start, depth, threads=10, delay=0, extra=()):
        path = os.path.join(self.dir, name + ".ncx")
        args = ["--set", "ThreadCount=%d" % threads, "--set", "RequestDelay=%d" % delay,
                "--set", "ReplicateDirectories=1"]
        for setting in extra:
            args += ["--set", setting]
        self.tool(*(args + ["--start", start, "--depth", str(depth), path]))
        return path

    def run(self, *args, limit=3600, program=None):
        """Runs netcrane (or another build's program); (exit status, wall
        seconds, CPU seconds, peak resident bytes)."""
        return self.run_program([program or self.program("netcrane")] + list(args), "netcrane.log", limit=limit)

    def run_wget2(self, url, folder, threads, limit=3600):
        """Mirrors the address with wget2 into folder, the peer's usual mirror
        with its links converted; the same four figures as run. No settings
        file is read, and only the address's own host is followed."""
        os.makedirs(folder, exist_ok=True)
        argv = [find_program("wget2"), "--no-config", "-q", "-m", "-k", "-p", "--max-threads=%d" % threads,
                "--no-hsts", "--no-hpkp", "--no-tcp-fastopen", "-P", folder, url]
        return self.run_program(argv, "wget2.log", limit=limit)

    def run_program(self, argv, log, limit=3600):
        """Runs the program to its end (killed after limit seconds); (exit
        status, wall seconds, CPU seconds of it and its children, peak
        resident bytes of the program)."""
        # The peak comes from GNU time, not from this process's wait4: the
        # kernel's figure for a child includes the memory of the process it
        # was forked from until it ran the program, and that is this Python
        # process, as large as the site it generated.
        peak_file = os.path.join(self.dir, log + ".peak")
        argv = [find_program("time"), "-f", "%M", "-o", peak_file] + list(argv)
        started = time.monotonic()
        errors = None if self.terminal and log == "netcrane.log" else open(os.path.join(self.dir, log), "wb")
        process = subprocess.Popen(argv, env=self.env, cwd=self.dir, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        deadline = started + limit
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                process.kill()
                pid, status, usage = os.wait4(process.pid, 0)
                break
            time.sleep(0.005)
        wall = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        try:
            with open(peak_file) as f:
                peak = int(f.read().split()[-1]) * 1024
        except (OSError, ValueError, IndexError):
            peak = 0
        return (process.returncode, wall, usage.ru_utime + usage.ru_stime, peak)

    def log_tail(self, lines=20):
        try:
            with open(os.path.join(self.dir, "netcrane.log"), errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def entries(self, project):
        """The project's entries: (status, address, local path) each."""
        rows = []
        for line in self.tool("--list", project).splitlines():
            f = line.split("\t")
            rows.append((int(f[1]), f[5], f[6] if len(f) > 6 else ""))
        return rows

    def close(self):
        if self.keep:
            print("kept %s" % self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)


def check_mirror(site_root, paths, folder, entries, base, host="127.0.0.1"):
    """Compares the mirror with the site. Every file must be saved where the
    project says it is (images byte for byte; pages, style sheets and scripts
    are rewritten, so only their presence counts); a file saved under another
    name than the mirror path of its address is listed apart. Answers
    (wrong, renamed), each a list of texts."""
    saved = {url: local for _, url, local in entries}
    wrong, renamed = [], []
    for path in paths:
        local = saved.get(base + path.lstrip("/"), "")
        if not local or not os.path.isfile(os.path.join(folder, local)):
            wrong.append(path + " (missing)")
            continue
        if local != host + path:
            renamed.append("%s as %s" % (path, local))
        if not path.endswith((".html", ".css", ".js")):
            with open(site_root + path, "rb") as a, open(os.path.join(folder, local), "rb") as b:
                if a.read() != b.read():
                    wrong.append(path + " (differs)")
    return wrong, renamed


PYTHON_DOCS = "/usr/share/doc/python3.11/html"


def files_below(root):
    """Every file below root (links followed), as "/a/b" paths."""
    paths = []
    for folder, _, names in os.walk(root, followlinks=True):
        for name in names:
            paths.append("/" + os.path.relpath(os.path.join(folder, name), root))
    return sorted(paths)


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return (ordered[n // 2] + ordered[(n - 1) // 2]) / 2.0 if n else 0.0


def build_folder(argument):
    folder = os.path.abspath(argument or os.path.join(TOP, "build", "release"))
    if not os.path.isdir(folder):
        sys.exit("no build in %s: bash scripts/build.sh release" % folder)
    return folder

