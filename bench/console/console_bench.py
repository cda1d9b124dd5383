"""The console's start-up time and idle cost under Xvfb and openbox (the end-to-end harness).

    console_bench.py --app <Zentharion> [--runs 5] [--idle-seconds 60]

Start-up: from spawning the program to its first paint ("LC 8 first paint" on the lifecycle
trace), median of --runs starts, each closed with alt+F4 before the next. Idle: no connection,
measured over --idle-seconds from 5 s after the first paint: CPU time from /proc/<pid>/stat as a
share of one core, and VmRSS at the end. Prints one line per figure.

Side by side (--side-seconds, 60 by default; 0 leaves it out): the console connected to this
machine through the Windows package ("Windows - localhost" made in its Connections dialog, both
refresh intervals 2 s) on its overview page, beside KDE's Plasma System Monitor
(plasma-systemmonitor with its ksystemstats daemon, in a D-Bus session of its own) on its
Overview page, on the same X server over the same seconds: the CPU time of each (the monitor's
whole process tree, daemon included) as a share of one core, VmRSS, and the ratio. Twice: with a
quiet working folder, then while another process creates and deletes files in the console's
working folder. Without the monitor installed (scripts/bench --with-anchor installs it) the run
says so and prints the console's figures alone."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from harness import HarnessError, Session, read_text as read, wait_for  # noqa: E402
from console_e2e import (  # noqa: E402
    create_local_connection, install_package, press, set_refresh_intervals, wait_new_window)

ANCHOR = "plasma-systemmonitor"

POLL = 0.002  # the first paint is polled finely: it is what is timed


def cpu_ticks(pid):
    """utime + stime of the process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # fields 14 and 15 of stat(5)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_until_first_paint(session, trace, args=()):
    """Starts the console; answers (process, seconds from spawn to the first paint)."""
    if os.path.exists(trace):
        os.remove(trace)
    began = time.monotonic()
    console = session.start_console(args=args, trace_path=trace)
    deadline = began + 120
    while "LC 8 first paint" not in read(trace):
        if console.poll() is not None or time.monotonic() > deadline:
            raise HarnessError("the console did not paint (exit %s)" % console.poll())
        time.sleep(POLL)
    return console, time.monotonic() - began


def close(session, console):
    window = session.wait_window(console.pid, "Zentharion")
    session.key(window, "alt+F4")
    if session.wait_exit(console) != 0:
        raise HarnessError("the console did not end with 0")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=60.0)
    parser.add_argument("--side-seconds", type=float, default=60.0)
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)  # the side-by-side run changes the working folder
    if args.runs > 0 or args.idle_seconds > 0:
        start_and_idle(args)
    if args.side_seconds > 0:
        side_by_side(args)


def start_and_idle(args):
    with Session(args.app, grab="") as session:
        trace = os.path.join(session.root, "trace.txt")
        # One start first so the settings and folders exist: every timed start is a later one.
        console, _ = start_until_first_paint(session, trace)
        close(session, console)
        times = []
        for _ in range(args.runs):
            console, seconds = start_until_first_paint(session, trace)
            times.append(seconds)
            close(session, console)
        if times:
            print("console start-up to first paint: median %.0f ms of %d (%s)" % (
                statistics.median(times) * 1000, len(times), ", ".join("%.0f" % (t * 1000) for t in times)))
        if args.idle_seconds <= 0:
            return

        console, _ = start_until_first_paint(session, trace)
        session.wait_window(console.pid, "Zentharion")
        time.sleep(5)
        ticks = os.sysconf("SC_CLK_TCK")
        before, began = cpu_ticks(console.pid), time.monotonic()
        time.sleep(args.idle_seconds)
        used, elapsed = cpu_ticks(console.pid) - before, time.monotonic() - began
        print("console idle, no connection: CPU %.2f %% of one core over %.0f s, VmRSS %.1f MB" % (
            100.0 * used / ticks / elapsed, elapsed, rss_kib(console.pid) / 1024.0))
        close(session, console)


# ---- Side by side with the desktop's system monitor ----------------------------------------------

def open_connections_patiently(session, window, pid, tries=4):
    """File > Connections..., tried again while a loaded machine lets the menu miss the keys."""
    for attempt in range(tries):
        press(session, window, "alt+f")
        time.sleep(0.5)
        session.xdotool("key", "--clearmodifiers", "Down")
        session.xdotool("key", "--clearmodifiers", "Return")
        try:
            return wait_for("the Connections dialog", lambda: next(
                (w for w in session.windows_of(pid) if w != window
                 and session.xdotool("getwindowname", w) == "Connections"), None), guard=15)
        except HarnessError:
            if attempt == tries - 1:
                raise
            press(session, window, "Escape")


def main_window(session, pid):
    """The largest window of the process named "Zentharion" (its boxes carry the name too)."""
    windows = [w for w in session.windows_of(pid) if session.xdotool("getwindowname", w) == "Zentharion"]
    if not windows:
        return session.wait_window(pid, "Zentharion")

    def area(window):
        _, _, width, height = session.geometry(window)
        return width * height
    return max(windows, key=area)


def dismiss_boxes(session, pid, main):
    """Answers every box of the process (windows named "Zentharion" other than main)."""
    for window in session.windows_of(pid):
        if window != main and session.xdotool("getwindowname", window) == "Zentharion":
            press(session, window, "Return")


def connected_console(session, trace, seconds=2):
    """The console connected to "Windows - localhost" refreshing every seconds, on its overview
    page."""
    zpk = os.path.join(os.path.dirname(session.app), "Windows.zpk")
    if not os.path.exists(zpk):
        raise HarnessError("no Windows package at " + zpk)
    # Set up in debug mode, as the end-to-end case does: its title tells the window from the
    # boxes, which the program names "Zentharion" too.
    console, _ = start_until_first_paint(session, trace, ["-debug"])
    window = session.wait_window(console.pid, "Zentharion (DEBUG MODE)")
    install_package(session, window, console.pid, zpk)
    connections = create_local_connection(session, window, console.pid,
                                          open_connections_patiently(session, window, console.pid))
    press(session, connections, "Escape")
    press(session, window, "alt+F4")
    if session.wait_exit(console) != 0:
        raise HarnessError("the console did not end with 0")
    set_refresh_intervals(session, "Windows - localhost", seconds)

    console, _ = start_until_first_paint(session, trace)
    window = main_window(session, console.pid)
    # With a connection made, the program opens the Connections dialog itself at start.
    connections = wait_new_window(session, console.pid, "Connections", [window])
    time.sleep(1)
    dismiss_boxes(session, console.pid, window)
    # The list has the keyboard: its only connection made current and selected, then Connect,
    # the default button.
    for keys in ("Down", "space", "Return"):
        press(session, connections, keys)

    def ended():
        dismiss_boxes(session, console.pid, window)  # the pack's warnings on short intervals
        return "connect run ended" in read(trace)
    wait_for("the end of the connect run", ended)
    if "connect run ended: 1 connected" not in read(trace):
        raise HarnessError("the console did not connect: " + read(trace)[-400:])
    return console, window


def process_tree(root):
    """root and every process below it, by the parents /proc names."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def group_usage(pids):
    """(CPU ticks, VmRSS in KiB) summed over the processes still there."""
    ticks = rss = 0
    for pid in pids:
        try:
            ticks += cpu_ticks(pid)
            rss += rss_kib(pid)
        except OSError:
            pass
    return ticks, rss


def start_anchor(session):
    """The monitor in a D-Bus session of its own (its daemon is started by D-Bus activation);
    answers the session's process, or None where the monitor is not installed."""
    if not shutil.which(ANCHOR) or not shutil.which("dbus-run-session"):
        return None
    return session.spawn(["dbus-run-session", "--", ANCHOR], env_extra={"QT_QPA_PLATFORM": "xcb"}, quiet=True)


def bus_of(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            for item in f.read().split(b"\0"):
                if item.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                    return item
    except OSError:
        pass
    return None


def anchor_pids(session, anchor):
    """The monitor's processes: its D-Bus session's tree, and the daemon that D-Bus started on
    that bus (it leaves the tree: the bus daemon starts services detached)."""
    tree = [pid for pid in process_tree(anchor.pid) if pid != anchor.pid]
    buses = {bus_of(pid) for pid in tree if comm(pid).startswith("plasma-systemmo")} - {None}
    for entry in os.listdir("/proc"):
        if entry.isdigit() and comm(int(entry)) == "ksystemstats" and bus_of(int(entry)) in buses:
            if int(entry) not in session.others:
                session.adopt(int(entry))  # ended with the session if the bus did not end it
            tree.append(int(entry))
    return tree


def anchor_ready(session, anchor):
    """The monitor's window is up and its daemon runs."""
    pids = anchor_pids(session, anchor)
    return any(comm(pid) == "ksystemstats" for pid in pids) and any(
        session.windows_of(pid) for pid in pids if comm(pid).startswith("plasma-systemmo"))


def churn(folder, stop_file):
    """A process that creates and deletes files in folder until stop_file appears, as compilers,
    downloads and editors do: about a hundred files a second, twenty kept at a time."""
    code = (
        "import os, sys, time\n"
        "folder, stop = sys.argv[1], sys.argv[2]\n"
        "n = 0\n"
        "while not os.path.exists(stop):\n"
        "    path = os.path.join(folder, 'churn-%d.tmp' % n)\n"
        "    with open(path, 'w') as f:\n"
        "        f.write('x' * 512)\n"
        "    if n >= 20:\n"
        "        os.remove(os.path.join(folder, 'churn-%d.tmp' % (n - 20)))\n"
        "    n += 1\n"
        "    time.sleep(0.01)\n")
    return subprocess.Popen([sys.executable, "-c", code, folder, stop_file])


def measure_side(session, console, anchor, seconds, title):
    ticks = os.sysconf("SC_CLK_TCK")
    others = anchor_pids(session, anchor) if anchor else []
    c0, a0 = group_usage([console.pid]), group_usage(others)
    began = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - began
    c1, a1 = group_usage([console.pid]), group_usage(others)
    console_share = 100.0 * (c1[0] - c0[0]) / ticks / elapsed
    line = "%s: console CPU %.2f %% of one core, VmRSS %.0f MB" % (title, console_share, c1[1] / 1024.0)
    if anchor:
        anchor_share = 100.0 * (a1[0] - a0[0]) / ticks / elapsed
        names = ", ".join(sorted({comm(pid) for pid in others}))
        line += "; %s (%s) CPU %.2f %%, VmRSS %.0f MB; ratio %.2f" % (
            ANCHOR, names, anchor_share, a1[1] / 1024.0, console_share / anchor_share if anchor_share else 0)
    print(line + " (%.0f s)" % elapsed)


def end_daemons(buses):
    """The monitor's daemons on those buses that outlived the session (D-Bus may start one again
    as the monitor goes): ended by their ids."""
    for entry in os.listdir("/proc"):
        if entry.isdigit() and comm(int(entry)) == "ksystemstats" and bus_of(int(entry)) in buses:
            try:
                os.kill(int(entry), 9)
            except ProcessLookupError:
                pass


def side_by_side(args):
    buses = set()
    try:
        side_by_side_in_session(args, buses)
    finally:
        end_daemons(buses)


def side_by_side_in_session(args, buses):
    with Session(args.app, grab="") as session:
        work = os.path.join(session.root, "work")
        os.makedirs(work)
        os.chdir(work)  # the console's working folder
        anchor = start_anchor(session)
        if anchor is None:
            print("side by side: %s is not installed (scripts/bench --with-anchor installs it); "
                  "the console's figures alone" % ANCHOR)
        trace = os.path.join(session.root, "trace.txt")
        console, _ = connected_console(session, trace)
        if anchor is not None:
            wait_for("the system monitor", lambda: anchor_ready(session, anchor))
            buses.update(bus_of(pid) for pid in anchor_pids(session, anchor))
            buses.discard(None)
        time.sleep(5)
        measure_side(session, console, anchor, args.side_seconds,
                     "side by side, Windows overview at 2 s, quiet working folder")
        stop = os.path.join(session.root, "stop-churn")
        churner = churn(work, stop)
        try:
            time.sleep(2)
            measure_side(session, console, anchor, args.side_seconds,
                         "side by side, files churning in the console's working folder")
        finally:
            open(stop, "w").close()
            churner.wait()
        os.chdir(session.root)


if __name__ == "__main__":
    main()
