"""The Windows package on this machine refreshed every second for ten minutes, every core kept
busy and a modal dialog open, as a new user once left it: the history readings dropped (none
wanted) and the console's memory over the run (flat wanted).

    history_soak.py --app <Zentharion> --grab <zt_e2e_grab> [--minutes 10] [--sample-seconds 30]

The console is connected to "Windows - localhost" (made in its Connections dialog) on the
Processes page, the package's largest; one `yes` per core at the lowest priority keeps the
machine at 100 %; the About box stays open over the window. Every sample prints the console's
VmRSS and the connection's history files' size; the run ends with the boxes the console opened
meanwhile (readings dropped are said in one)."""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from harness import HarnessError, Session  # noqa: E402
from console_e2e import LEFT_PANEL, TREE_SELECTION, click, press, wait_new_window  # noqa: E402
from console_bench import connected_console, rss_kib  # noqa: E402

CONNECTION = "Windows - localhost"


def show_processes_page(session, window):
    """The package tree's selected row (the overview) clicked and opened, then Down to the
    fifth page below it, Processes."""
    x = session.geometry(window)[0]
    screen = session.screen(os.path.join(session.root, "tree.ppm"))
    rows = screen.rows_with(TREE_SELECTION, x + 10, x + LEFT_PANEL - 10, least=60)
    if not rows:
        raise HarnessError("no selected row in the page tree")
    click(session, x + LEFT_PANEL // 2, rows[0] + 4)
    press(session, window, "Right")
    for _ in range(5):
        press(session, window, "Down")


def history_bytes(session):
    data = os.path.join(session.home, "Data")
    if not os.path.isdir(data):
        return 0
    return sum(os.path.getsize(os.path.join(data, name)) for name in os.listdir(data)
               if name.startswith(CONNECTION + "."))


def boxes_opened(session, pid, known):
    """The windows the console opened besides the known ones: dropped readings are said in a box
    (and in the general error log, which is kept in memory)."""
    return [w for w in session.windows_of(pid) if w not in known]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--sample-seconds", type=float, default=30.0)
    parser.add_argument("--grab", required=True, help="zt_e2e_grab of a tree with the tests")
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    load = []
    with Session(args.app, grab=os.path.abspath(args.grab)) as session:
        trace = os.path.join(session.root, "trace.txt")
        console, window = connected_console(session, trace, seconds=1)
        pid = console.pid
        show_processes_page(session, window)
        load = [subprocess.Popen(["nice", "-n", "19", "yes"], stdout=subprocess.DEVNULL)
                for _ in range(os.cpu_count() or 1)]
        press(session, window, "alt+h")
        session.xdotool("key", "--clearmodifiers", "Up")  # About..., the menu's last item
        session.xdotool("key", "--clearmodifiers", "Return")
        about = wait_new_window(session, pid, None, [window])
        known = set(session.windows_of(pid))
        began = time.monotonic()
        first = None
        print("minute  VmRSS MB  history MB")
        while True:
            elapsed = time.monotonic() - began
            rss = rss_kib(pid) / 1024.0
            first = first or rss
            print("%6.1f  %8.1f  %10.1f" % (elapsed / 60, rss, history_bytes(session) / 1e6), flush=True)
            if elapsed >= args.minutes * 60:
                break
            time.sleep(args.sample_seconds)
        boxes = boxes_opened(session, pid, known)
        print("about box still open: %s" % (about in session.windows_of(pid)))
        print("boxes opened during the run (dropped readings are said in one): %d" % len(boxes))
        for box in boxes:
            print("  " + session.xdotool("getwindowname", box))
        print("VmRSS from %.1f to %.1f MB over %.0f minutes" % (first, rss, args.minutes))
        for process in load:
            process.kill()
        load = []
    for process in load:
        process.kill()


if __name__ == "__main__":
    main()
