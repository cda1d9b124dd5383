"""End-to-end harness: a private X server (Xvfb) with openbox, the console started in it with a
temporary program folder and settings file, windows found by process id with xdotool, and
screenshots through zt_e2e_grab. Standard library only.

Every wait is for its event (a window mapped, a file present, a process ended); one generous
guard (GUARD seconds) stops a hang. A key is sent to the active window only, and sent again when
it shows no sign of having arrived (send_key). Every process started here is ended by its own
id."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

GUARD = 120.0
POLL = 0.05
# A key that shows no sign of arriving this long (seconds) was lost; it is sent again, at most
# KEY_TRIES times in all. Generous: a key sent twice would reach whatever has the focus next.
KEY_PATIENCE = 10.0
KEY_TRIES = 3
# Keys the window manager takes for itself: the program sees only their modifier's press, so
# that press is no sign the key arrived.
WM_KEYS = ("alt+F4",)


class HarnessError(AssertionError):
    pass


def read_text(path):
    """The file's text ("" while it does not exist)."""
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def wait_for(what, check, guard=GUARD):
    """Waits until check() answers something true and returns it."""
    deadline = time.monotonic() + guard
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise HarnessError("gave up waiting for " + what)
        time.sleep(POLL)


class Screen:
    """A binary PPM screenshot: width, height and the RGB bytes, rows top to bottom."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields = []
        at = 0
        while len(fields) < 4:  # magic, width, height, maximum; "#" comments skipped
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at)
                continue
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise HarnessError("not an 8-bit binary PPM: " + path)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[at + 1:at + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.pixels[at:at + 3])

    def count(self, colour, left, top, right, bottom):
        """How many pixels of the rectangle (right and bottom excluded) have that colour."""
        wanted = bytes(colour)
        found = 0
        for y in range(max(top, 0), min(bottom, self.height)):
            row = self.pixels[(y * self.width) * 3:(y * self.width + self.width) * 3]
            for x in range(max(left, 0), min(right, self.width)):
                if row[x * 3:x * 3 + 3] == wanted:
                    found += 1
        return found

    def rows_with(self, colour, left, right, least=1):
        """The rows that hold at least least pixels of that colour between left and right."""
        return [y for y in range(self.height) if self.count(colour, left, y, right, y + 1) >= least]


class Session:
    def __init__(self, app, grab, width=1280, height=1024):
        self.app = app
        self.grab_program = grab
        self.root = tempfile.mkdtemp(prefix="zt-e2e-")
        self.home = os.path.join(self.root, "program")
        self.user_home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        for folder in (self.home, self.user_home, self.runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.registry = os.path.join(self.root, "registry.reg")
        # A settings file that has seen its first start: the console installs no shipped
        # packages into the case's program folder (the first-run case starts without one).
        with open(self.registry, "w") as f:
            f.write("ZentharionRegistry 1\n[Software\\Tavrel Software\\Zentharion]\n"
                    '"FirstRunDone"=dword:00000001\n')
        self.processes = []
        self.others = []  # processes the programs under test started, ended here too
        self.xvfb = None
        self.display = None
        self._start_x(width, height)

    # ---- X server and window manager --------------------------------------------------------

    def _start_x(self, width, height):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise HarnessError("Xvfb did not report its display")
                number += chunk
        self.display = ":" + number.decode().strip()
        wm = self.spawn(["openbox", "--sm-disable"], env_extra={}, quiet=True)
        # openbox is up once it owns the window manager selection.
        wait_for("openbox", lambda: self._wm_running() or wm.poll() is not None)

    def _wm_running(self):
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                                capture_output=True, text=True)
        return "window id" in result.stdout

    def env(self, extra=None):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display or "",
            "QT_QPA_PLATFORM": "xcb",
            "ZENTHARION_HOME": self.home,
            "ZENTHARION_REGISTRY": self.registry,
            "HOME": self.user_home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.user_home, ".config"),
        })
        env.pop("QT_LOGGING_RULES", None)
        for name, value in (extra or {}).items():
            if value is None:  # left unset, as a user's own start leaves it
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def spawn(self, argv, env_extra=None, quiet=False, stderr_path=None):
        stderr = subprocess.DEVNULL if quiet else None
        if stderr_path:
            stderr = open(stderr_path, "wb")
        process = subprocess.Popen(argv, env=self.env(env_extra), stdout=subprocess.DEVNULL,
                                   stderr=stderr, start_new_session=True)
        self.processes.append(process)
        return process

    # ---- The console ------------------------------------------------------------------------

    def start_console(self, args=(), env_extra=None, trace_path=None, app=None):
        extra = dict(env_extra or {})
        if trace_path:
            extra["QT_LOGGING_RULES"] = "zentharion.lifecycle.debug=true"
        return self.spawn([app or self.app] + list(args), env_extra=extra, stderr_path=trace_path)

    def fresh_program_folder(self):
        """A program folder as the build makes one, with nothing installed: the console, the
        freeze notifier, the shipped packages and the background and help pages. Answers the
        console's path in it."""
        source = os.path.dirname(os.path.abspath(self.app))
        folder = os.path.join(self.root, "app")
        os.makedirs(folder)
        for name in sorted(os.listdir(source)):
            path = os.path.join(source, name)
            target = os.path.join(folder, name)
            if name in ("Backgrounds", "Help"):
                shutil.copytree(path, target)
            elif name in ("Zentharion", "Kelvaris") or name.endswith(".zpk"):
                try:
                    os.link(path, target)  # the executables are large
                except OSError:
                    shutil.copy2(path, target)
        return os.path.join(folder, os.path.basename(self.app))

    # ---- Windows ----------------------------------------------------------------------------

    def xdotool(self, *args):
        result = subprocess.run(["xdotool"] + list(args), env=self.env(), capture_output=True,
                                text=True)
        return result.stdout.strip() if result.returncode == 0 else ""

    def windows_of(self, pid):
        # --all: xdotool's search joins its conditions with "or" unless told otherwise.
        out = self.xdotool("search", "--all", "--onlyvisible", "--pid", str(pid))
        return [w for w in out.split() if w]

    def wait_window(self, pid, title=None):
        def found():
            for window in self.windows_of(pid):
                if title is None or self.xdotool("getwindowname", window) == title:
                    return window
            return None
        return wait_for("a window of process %d" % pid, found)

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def active_window(self):
        return self.xdotool("getactivewindow")

    def is_popup(self, window):
        """A window the window manager does not manage (a menu, a completer's list): it is never
        activated, and takes the keyboard by a grab while it is open."""
        result = subprocess.run(["xwininfo", "-id", window], env=self.env(), capture_output=True,
                                text=True)
        return "Override Redirect State: yes" in result.stdout

    def focus(self, window):
        """Makes window the active window and waits until the window manager says it is (a window
        mapped meanwhile may take the focus first); false for a window it never activates."""
        if self.is_popup(window):
            return False

        def active():
            self.xdotool("windowactivate", "--sync", window)
            return self.active_window() == window
        try:
            wait_for("window %s to be active" % window, active, guard=KEY_PATIENCE)
            return True
        except HarnessError:
            return False

    def key(self, window, keys):
        # Real key events go to the focused window, once the window manager has made it the
        # active one; a window it would not focus gets them sent directly.
        if self.focus(window) or self.is_popup(window):
            self.xdotool("key", "--clearmodifiers", keys)
        else:
            self.xdotool("key", "--window", window, "--clearmodifiers", keys)

    def user_time(self, window):
        """The server time of the last key or button press the window's program took on it (Qt
        keeps it in _NET_WM_USER_TIME, on a helper window the window names when the window
        manager supports one); "" before the first, or when the window is gone."""
        holder = window
        out = subprocess.run(["xprop", "-id", window, "_NET_WM_USER_TIME_WINDOW"], env=self.env(),
                             capture_output=True, text=True).stdout
        if "window id #" in out:
            holder = out.rsplit("#", 1)[1].strip().split(",")[0]
        out = subprocess.run(["xprop", "-id", holder, "_NET_WM_USER_TIME"], env=self.env(),
                             capture_output=True, text=True).stdout
        return out.split("=", 1)[1].strip() if "=" in out else ""

    def pid_of(self, window):
        pid = self.xdotool("getwindowpid", window)
        return int(pid) if pid.isdigit() else None

    def _key_signs(self, window, pid, keys):
        """What a key that arrived changes: the program's last key press on the window (unless
        the window manager takes the key), the active window, the windows of the program."""
        windows = tuple(sorted(self.windows_of(pid))) if pid else ()
        pressed = "" if keys in WM_KEYS else self.user_time(window)
        return pressed, self.active_window(), windows

    def send_key(self, window, keys, done, what, tries=KEY_TRIES):
        """Sends keys to window, then waits until done() answers something true and returns it.
        A key that shows no sign of arriving within KEY_PATIENCE seconds (the program took no key
        press on the window, no window of it appeared or went, the focus stayed) was lost on the
        way: it is sent again, at most tries times in all. Once a sign shows, done() has the
        whole guard."""
        pid = self.pid_of(window)
        for attempt in range(1, tries + 1):
            popup = not self.focus(window) and self.is_popup(window)
            before = self._key_signs(window, pid, keys)
            if popup or self.active_window() == window:
                self.xdotool("key", "--clearmodifiers", keys)
            else:
                self.xdotool("key", "--window", window, "--clearmodifiers", keys)
            deadline = time.monotonic() + KEY_PATIENCE
            while True:
                result = done()
                if result:
                    return result
                if self._key_signs(window, pid, keys) != before:
                    return wait_for(what, done)
                if time.monotonic() > deadline:
                    break
                time.sleep(POLL)
            print("harness: %s: no sign of %s reaching window %s (try %d of %d)"
                  % (what, keys, window, attempt, tries))
        raise HarnessError("gave up waiting for %s: %s never reached window %s in %d tries"
                           % (what, keys, window, tries))

    def grab(self, path, pixels=()):
        result = subprocess.run([self.grab_program, path] + ["%d,%d" % p for p in pixels],
                                env=self.env(), capture_output=True, text=True)
        if result.returncode != 0:
            raise HarnessError("grab failed: " + result.stderr)
        colours = {}
        for line in result.stdout.splitlines():
            place, r, g, b = line.split()
            x, y = place.split(",")
            colours[(int(x), int(y))] = (int(r), int(g), int(b))
        return colours

    def screen(self, path):
        """The screen now, saved to path (a ".ppm" name), as a Screen."""
        self.grab(path)
        return Screen(path)

    # ---- Processes --------------------------------------------------------------------------

    @staticmethod
    def wait_exit(process, guard=GUARD):
        try:
            return process.wait(timeout=guard)
        except subprocess.TimeoutExpired:
            raise HarnessError("process %d did not end" % process.pid)

    def adopt(self, pid):
        """A process started by a program under test: ended by its id when the session ends."""
        self.others.append(pid)

    def close(self):
        for pid in self.others:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.kill(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=GUARD)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
