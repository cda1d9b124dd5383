"""The console's start-up time and idle cost under Xvfb and openbox (the end-to-end harness).

    console_bench.py --app <Zentharion> [--runs 5] [--idle-seconds 60]

Start-up: from spawning the program to its first paint ("LC 8 first paint" on the lifecycle
trace), median of --runs starts, each closed with alt+F4 before the next. Idle: no connection,
measured over --idle-seconds from 5 s after the first paint: CPU time from /proc/<pid>/stat as a
share of one core, and VmRSS at the end. Prints one line per figure."""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from harness import HarnessError, Session, read_text as read  # noqa: E402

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


def start_until_first_paint(session, trace):
    """Starts the console; answers (process, seconds from spawn to the first paint)."""
    if os.path.exists(trace):
        os.remove(trace)
    began = time.monotonic()
    console = session.start_console(trace_path=trace)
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
    args = parser.parse_args()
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
        print("console start-up to first paint: median %.0f ms of %d (%s)" % (
            statistics.median(times) * 1000, len(times), ", ".join("%.0f" % (t * 1000) for t in times)))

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


if __name__ == "__main__":
    main()
