"""End-to-end cases of the console under Xvfb and openbox; one case per CTest test.

    console_e2e.py <case> --app <Zentharion> --grab <zt_e2e_grab> --fixtures <folder>
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import GUARD, HarnessError, Session, read_text as read, wait_for  # noqa: E402

STATUS_TOP = (0, 0, 90)
SCREEN_HEIGHT = 1024


def check(condition, message):
    if not condition:
        raise HarnessError(message)


def start_console(session, trace, debug=False):
    """Starts the console tracing its steps to trace (in debug mode when asked) and waits for its
    window's first paint."""
    console = session.start_console(args=["-debug"] if debug else (), trace_path=trace)
    window = session.wait_window(console.pid, "Zentharion (DEBUG MODE)" if debug else "Zentharion")
    wait_for("the first paint", lambda: "LC 8 first paint" in read(trace))
    return console, window


def case_start(session, args):
    trace = os.path.join(session.root, "trace.txt")
    console, window = start_console(session, trace)
    # openbox maximizes it: it fills the screen's width.
    x, y, width, height = wait_for("the maximized window",
                                   lambda: (lambda g: g if g[2] >= 1270 else None)(
                                       session.geometry(window)))
    # The client's bottom is the screen's bottom when maximized; the bar is its last 20 rows.
    # The window paints its new size some time after the window manager's resize (the area is
    # black until then): the screen is looked at again until that paint shows.
    bottom = min(y + height, SCREEN_HEIGHT)
    place = (x + width * 3 // 5, bottom - 20)
    seen = []

    def status_bar_painted():
        seen.append(session.grab(os.path.join(session.root, "start.png"), [place])[place])
        return seen[-1] == STATUS_TOP
    try:
        wait_for("the status bar", status_bar_painted)
    except HarnessError:
        raise HarnessError("the status bar's top row is %s" % (seen[-1],))
    registry = read(session.registry)
    check('"Version"="3.2.1"' in registry, "the settings hold no Version 3.2.1")
    for folder in ("Data", "Thresholds"):
        check(os.path.isdir(os.path.join(session.home, folder)), folder + " is missing")
    if args.screenshot:
        shutil.copy(os.path.join(session.root, "start.png"), args.screenshot)


def case_second(session, args):
    trace = os.path.join(session.root, "trace.txt")
    first, window = start_console(session, trace)
    second = session.start_console()
    box = session.wait_window(second.pid)
    session.send_key(box, "Return", lambda: second.poll() is not None, "the second start to end")
    check(session.wait_exit(second) == 0, "the second start did not end with 0")
    check(session.windows_of(first.pid), "the first window is gone")
    wait_for("the first window to be active", lambda: session.active_window() == window)


def case_close(session, args):
    trace = os.path.join(session.root, "trace.txt")
    console, window = start_console(session, trace)
    os.remove(session.registry)
    close_window(session, window, console)
    check('"Version"="3.2.1"' in read(session.registry), "the settings were not written back")
    check("LC 15" in read(trace), "the last step was not traced")


def install_test_datasource(session, fixtures, name, control):
    folder = os.path.join(session.home, "Datasources", name)
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(fixtures, "TestDatasource.so"), folder)
    with open(os.path.join(folder, "control.txt"), "w") as f:
        f.write(control)
    with open(os.path.join(folder, "Metrics.cfg"), "w") as f:
        f.write('<DATASOURCE NAME="%s" VERSION="1.0"/>' % name)
    with open(session.registry, "w") as f:
        f.write("ZentharionRegistry 1\n[Software\\Tavrel Software\\Zentharion\\Datasources]\n"
                '"%s"="TestDatasource.so"\n' % name)
    return folder


def case_freeze(session, args):
    folder = install_test_datasource(session, args.fixtures, "Hang", "hang Initialize =\n")
    trace = os.path.join(session.root, "trace.txt")
    console = session.start_console(env_extra={"ZENTHARION_FREEZE_SECONDS": "3"},
                                    trace_path=trace)
    report = os.path.join(session.home, "ErrorOutput.txt")
    wait_for("the freeze report", lambda: os.path.exists(report))
    notifiers = wait_for("the notifier", lambda: notifier_processes(console.pid))
    for pid in notifiers:
        session.adopt(pid)
    check(len(notifiers) == 1, "more than one notifier: %s" % notifiers)
    notifier = notifiers[0]
    session.wait_window(notifier)
    # The hang ends: the console comes up; no second notifier.
    with open(os.path.join(folder, "control.txt"), "w") as f:
        f.write("")
    window = session.wait_window(console.pid, "Zentharion")
    # The notifier's window may cover it whole (no paint then): the loop running is the sign.
    wait_for("the event loop", lambda: "LC 9 event loop" in read(trace))
    check(len(notifier_processes(console.pid)) == 1, "a second notifier started")
    # With the notifier still open the console closes and a new one gets the lock.
    close_window(session, window, console)
    trace2 = os.path.join(session.root, "trace2.txt")
    again = session.start_console(trace_path=trace2)
    session.wait_window(again.pid, "Zentharion")


# The start token: a GUID's form, upper-case, no braces.
TOKEN = re.compile(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")


def notifier_processes(console_pid):
    """The pids of Kelvaris processes started for that console, checked by their arguments
    (the start token and the console's process id)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = [a.decode() for a in f.read().split(b"\0") if a]
        except OSError:
            continue
        if argv and os.path.basename(argv[0]) == "Kelvaris" and len(argv) == 3 \
                and TOKEN.fullmatch(argv[1]) and argv[2] == str(console_pid):
            found.append(int(entry))
    return found


def new_window(session, pid, title, known):
    """A window of the process with that title (any title: None) that is none of the known
    ones; None when there is none."""
    for window in session.windows_of(pid):
        if window not in known and (title is None or session.xdotool("getwindowname", window) == title):
            return window
    return None


def wait_new_window(session, pid, title, known):
    """A window of the process with that title that is none of the known ones."""
    return wait_for("a new window \"%s\"" % title, lambda: new_window(session, pid, title, known))


def wait_gone(session, pid, window):
    wait_for("window %s to go" % window, lambda: window not in session.windows_of(pid))


def press(session, window, keys):
    session.key(window, keys)


def press_to_open(session, window, pid, keys, title, known=None):
    """Keys to window that open a new window titled title (any title: None): that window. A key
    lost on the way is sent again."""
    known = list(known or []) + [window]
    return session.send_key(window, keys, lambda: new_window(session, pid, title, known),
                            "a new window \"%s\"" % title)


def press_to_close(session, pid, window, keys):
    """Keys that close window (a box answered, a dialog confirmed); a key lost on the way is
    sent again."""
    session.send_key(window, keys, lambda: window not in session.windows_of(pid),
                     "window %s to go" % window)


def close_window(session, window, console):
    """Alt+F4 on a window that closes at once: the console ends with 0."""
    session.send_key(window, "alt+F4", lambda: console.poll() is not None, "the console to end")
    check(session.wait_exit(console) == 0, "the console did not end with 0")


def menu_command(session, window, pid, menu_key, downs, title):
    """The command downs places below the first of the menu that menu_key opens (the first is
    active when a menu opens by its key): the window it opens, titled title."""
    menu = press_to_open(session, window, pid, menu_key, None)
    for _ in range(downs):
        session.xdotool("key", "--clearmodifiers", "Down")
    return press_to_open(session, menu, pid, "Return", title, [window])


def install_package(session, window, pid, zpk):
    """Packages > Install Package..., the package's path typed, its box confirmed."""
    install = menu_command(session, window, pid, "alt+p", 0, "Install Package")
    type_into(session, install, zpk)
    box = press_to_open(session, install, pid, "Return", "Zentharion", [window])
    press_to_close(session, pid, box, "Return")


def file_command(session, window, pid, downs, title):
    """The File menu's command downs places below New (active when the menu opens by its key):
    the window it opens, titled title."""
    return menu_command(session, window, pid, "alt+f", downs, title)


def open_connections(session, window, pid):
    """File > Connections...: the dialog's window."""
    return file_command(session, window, pid, 1, "Connections")


def create_local_connection(session, window, pid, connections=None):
    """New... with the Windows package and the pack's Local machine in the Connections dialog
    (File > Connections... unless it is open already): "Windows - localhost", selected in the
    dialog, whose window it answers."""
    connections = connections or open_connections(session, window, pid)
    # New... has the focus in an empty dialog.
    dialog = press_to_open(session, connections, pid, "space", "New Connection", [window])
    known = [window, connections]
    for step in ("package", "pack dialog (Local machine)", "name"):
        dialog = dialog or wait_new_window(session, pid, "New Connection", known)
        press_to_close(session, pid, dialog, "Return")
        known.append(dialog)
        dialog = None
    return connections


def case_connect_local(session, args):
    """A new user's first connection: install the Windows package, create "Windows - localhost"
    in the Connections dialog with the pack's Local machine, connect, and close."""
    zpk = os.path.join(os.path.dirname(args.app), "Windows.zpk")
    check(os.path.exists(zpk), "no Windows package at " + zpk)
    trace = os.path.join(session.root, "trace.txt")
    console, window = start_console(session, trace, debug=True)
    pid = console.pid

    install_package(session, window, pid, zpk)
    connections = create_local_connection(session, window, pid)
    # The new connection is selected: Connect is the default button.
    session.send_key(connections, "Return", lambda: "connect run ended" in read(trace),
                     "the end of the connect run")
    check("connect run ended: 1 connected" in read(trace),
          "the run did not connect: " + read(trace)[-400:])
    for candidate in session.windows_of(pid):
        check(session.xdotool("getwindowname", candidate) != "Failed Connections",
              "a Failed Connections window is shown")

    # The run ends after the first cycle: the page shows its values.
    shot = os.path.join(args.artifacts or session.root, "connect-local.png")
    session.grab(shot)
    print("e2e connect-local: screenshot " + shot)

    # View > Refresh Selected Page (the menu's first item).
    menu = press_to_open(session, window, pid, "alt+v", None)
    session.send_key(menu, "Return", lambda: "page refresh ended" in read(trace),
                     "the end of the page refresh")

    close_console(session, window, console, trace)

    log = read(os.path.join(session.home, "DebugLog.txt"))
    values = [line for line in log.splitlines()
              if line.startswith("Windows - localhost; ") and " = " in line]
    numeric = [line for line in values if is_number(line.rsplit(" = ", 1)[1])]
    check(numeric, "DebugLog.txt holds no numeric value line of the connection:\n" + log[-800:])
    data = os.path.join(session.home, "Data")
    left = [name for name in os.listdir(data) if name.startswith("Windows - localhost.")] \
        if os.path.isdir(data) else []
    check(not left, "history files left: %s" % left)
    registry = read(session.registry)
    check("\\Connections\\Windows - localhost]" in registry,
          "the settings hold no connection \"Windows - localhost\"")
    check('"Computer"="localhost"' not in registry, "the connection's parameters are not enciphered")


LISTED = re.compile(r"LC 30 connection listed: (.*) at (-?\d+),(-?\d+)")


def listed_connections(trace):
    """The connections the Connections dialog listed last, each with its centre in the dialog."""
    found = {}
    for line in trace.splitlines():
        match = LISTED.search(line)
        if match:
            found[match.group(1)] = (int(match.group(2)), int(match.group(3)))
    return found


def without_key(registry_text, key):
    """The settings text without that key's header and values."""
    out, skipping = [], False
    for line in registry_text.splitlines(True):
        if line.startswith("["):
            skipping = line.strip() == "[" + key + "]"
        if not skipping:
            out.append(line)
    return "".join(out)


def case_first_run(session, args):
    """A new user's first start, as scripts/run starts the console: a program folder as the build
    makes it, no settings file, neither ZENTHARION_HOME nor ZENTHARION_REGISTRY. The shipped
    packages are installed and "Windows - localhost" waits in the Connections window; a double
    click connects it and the overview shows numbers. A second start installs nothing again, and
    the connection the user deleted stays deleted."""
    app = session.fresh_program_folder()
    home = os.path.dirname(app)
    registry = os.path.join(session.user_home, ".config", "Tavrel Software", "Zentharion", "registry.reg")
    check(not os.path.exists(registry), "a settings file exists before the first start")
    as_run = {"ZENTHARION_HOME": None, "ZENTHARION_REGISTRY": None}
    trace = os.path.join(session.root, "trace.txt")
    console = session.start_console(args=["-debug"], env_extra=as_run, trace_path=trace, app=app)
    pid = console.pid
    window = session.wait_window(pid, "Zentharion (DEBUG MODE)")
    connections = wait_new_window(session, pid, "Connections", [window])
    check("first start: 2 packages installed" in read(trace),
          "the first start did not install both shipped packages:\n" + read(trace)[-2000:])
    for folder in ("Packages/Windows", "Packages/SQL Server", "Datasources/WMI", "Datasources/Halvornex"):
        check(os.path.isdir(os.path.join(home, folder)), folder + " was not installed")
    listed = wait_for("the connection in the list",
                      lambda: listed_connections(read(trace)).get("Windows - localhost"))
    check(list(listed_connections(read(trace))) == ["Windows - localhost"],
          "the list holds %s" % list(listed_connections(read(trace))))

    # A double click on it connects it.
    x, y, _, _ = session.geometry(connections)
    session.xdotool("windowactivate", "--sync", connections)
    session.xdotool("mousemove", "--sync", str(x + listed[0]), str(y + listed[1]))
    session.xdotool("click", "--repeat", "2", "--delay", "60", "1")
    wait_for("the end of the connect run", lambda: "connect run ended" in read(trace))
    check("connect run ended: 1 connected" in read(trace),
          "the run did not connect: " + read(trace)[-400:])
    shot = os.path.join(args.artifacts or session.root, "first-run.png")
    session.grab(shot)
    print("e2e first-run: screenshot " + shot)

    close_console(session, window, console, trace)
    log = read(os.path.join(home, "DebugLog.txt"))
    values = [line for line in log.splitlines()
              if line.startswith("Windows - localhost; ") and " = " in line]
    check([line for line in values if is_number(line.rsplit(" = ", 1)[1])],
          "DebugLog.txt holds no numeric value line of the connection:\n" + log[-800:])
    settings = read(registry)
    key = "Software\\Tavrel Software\\Zentharion\\Connections\\Windows - localhost"
    check("[" + key + "]" in settings, "the settings hold no connection \"Windows - localhost\"")
    check('"FirstRunDone"=dword:00000001' in settings, "the first start was not recorded")

    # The user deletes the connection; the second start installs nothing and makes nothing.
    with open(registry, "w") as f:
        f.write(without_key(settings, key))
    packages = sorted(os.listdir(os.path.join(home, "Packages")))
    trace2 = os.path.join(session.root, "trace2.txt")
    again = session.start_console(env_extra=as_run, trace_path=trace2, app=app)
    window = session.wait_window(again.pid, "Zentharion")
    connections = wait_new_window(session, again.pid, "Connections", [window])
    wait_for("the list to be traced", lambda: "LC 30" in read(trace2) or "LC 9" in read(trace2))
    check("first start" not in read(trace2), "the second start ran the first start's set-up")
    check(listed_connections(read(trace2)) == {}, "the deleted connection is back")
    check(sorted(os.listdir(os.path.join(home, "Packages"))) == packages, "the packages changed")
    press_to_close(session, again.pid, connections, "Escape")
    close_window(session, window, again)
    check("[" + key + "]" not in read(registry), "the deleted connection was made again")


# The set's pages: caption and label colour, the first the root. Colours no other part of the
# window uses (values are drawn in their bands' colours, the alarm counters in theirs).
SET_PAGES = (("Magenta", (255, 0, 255)), ("Cyan", (0, 255, 255)))
TREE_SELECTION = (0x55, 0x55, 0xBB)
LEFT_PANEL = 160  # the page trees lie left of this


def page_area(session, window):
    x, y, width, height = session.geometry(window)
    bottom = min(y + height, SCREEN_HEIGHT)
    return x + LEFT_PANEL + 20, y + 90, x + width - 20, bottom - 40


def shows_page(session, window, shown, name):
    """Waits until the page area holds the shown page's colour; answers the screen then."""
    area = page_area(session, window)
    path = os.path.join(session.root, name + ".ppm")
    colour = dict(SET_PAGES)[shown]
    return wait_for("the page \"%s\" on the screen" % shown,
                    lambda: (lambda screen: screen if screen.count(colour, *area) > 2000 else None)(
                        session.screen(path)))


def keep_screenshot(session, args, name):
    shot = os.path.join(args.artifacts or session.root, name)
    session.grab(shot)
    print("e2e: screenshot " + shot)


def install_test_connection(session, args, set_file, pages, assistance=False, disks=False):
    """The test datasource with Load = 42 (its assistance named when asked; when disks is set,
    also an object "Disk" with the instances "C:" and "<Total>"), the test package and its
    connection "E2E", made by the fixture tool, which writes the custom set of pages (caption,
    colour) to set_file."""
    home = session.home
    datasource = os.path.join(home, "Datasources", "TestDatasource")
    os.makedirs(datasource)
    shutil.copy(os.path.join(args.fixtures, "TestDatasource.so"), datasource)
    with open(os.path.join(datasource, "Metrics.cfg"), "w") as f:
        f.write('<DATASOURCE NAME="TestDatasource" VERSION="1.0"><DATASET NAME="Data">'
                '<OBJECT NAME="CPU" TYPE="Performance" HAS-INSTANCES="false">'
                '<METRIC ID="Load" NAME="Load"><BOUNDS MIN="0" MAX="N/A"/>%s</METRIC>'
                '</OBJECT>%s</DATASET></DATASOURCE>'
                % ('<ASSISTANCE FILE="Load.html"/>' if assistance else "",
                   '<OBJECT NAME="Disk" TYPE="Performance" HAS-INSTANCES="true">'
                   '<METRIC ID="Free" NAME="Free"><BOUNDS MIN="0" MAX="N/A"/></METRIC></OBJECT>'
                   if disks else ""))
    with open(os.path.join(datasource, "control.txt"), "w") as f:
        f.write("value Data;CPU;Load = 42\n" + ("instances Data;Disk = C: | <Total>\n" if disks else ""))
    package = os.path.join(home, "Packages", "Test")
    os.makedirs(package)
    shutil.copy(os.path.join(args.fixtures, "TestPack.so"), package)
    with open(os.path.join(package, "TestPack.control"), "w") as f:
        f.write("Map=[TestDatasource]\\r\\nComputer=Server\n")
    os.makedirs(os.path.dirname(set_file), exist_ok=True)
    made = subprocess.run([args.fixture_tool, set_file, "E2E", "Test", "TestDatasource"]
                          + ["%s:%02X%02X%02X" % ((name,) + colour) for name, colour in pages],
                          env=session.env({"QT_QPA_PLATFORM": "offscreen"}),
                          capture_output=True, text=True)
    check(made.returncode == 0, "the fixture tool failed: " + made.stderr)


def script_value(session, value):
    """The test datasource's Data;CPU;Load from its next reading on (the instances scripted
    kept)."""
    control = os.path.join(session.home, "Datasources", "TestDatasource", "control.txt")
    kept = [line for line in read(control).splitlines(True) if line.startswith("instances ")]
    with open(control + ".new", "w") as f:
        f.write("value Data;CPU;Load = %s\n" % value + "".join(kept))
    os.replace(control + ".new", control)


def set_refresh_intervals(session, connection, seconds):
    """Both refresh intervals of the connection, written into the settings file before a start."""
    header = "[Software\\Tavrel Software\\Zentharion\\Connections\\%s]" % connection
    lines = [line for line in read(session.registry).splitlines()
             if not line.startswith('"RefreshInterval')]
    check(header in lines, "the settings have no connection " + connection)
    at = lines.index(header) + 1
    for speed in ("Slow", "Fast"):
        lines[at:at] = ['"RefreshInterval%s_Value"=dword:%08x' % (speed, seconds),
                        '"RefreshInterval%s_Type"="SECONDS"' % speed]
    with open(session.registry, "w") as f:
        f.write("\n".join(lines) + "\n")


def close_others(session, pid, window):
    """Escape closes every other window of the console (the open dialog's name completer may
    show its list after the dialog has gone, and would eat the next click)."""
    for other in session.windows_of(pid):
        if other != window:
            print("e2e: closing \"%s\"" % session.xdotool("getwindowname", other))
            press_to_close(session, pid, other, "Escape")


def open_custom_set(session, window, pid, name):
    """File > Open Custom Pages Set... (New, Connections..., Disconnect, Open...); the dialog
    starts in Custom Pages with the file name field focused."""
    dialog = file_command(session, window, pid, 3, "Open Custom Pages")
    type_into(session, dialog, name)
    press_to_close(session, pid, dialog, "Return")


def connect_all(session, window, pid, trace):
    """The Connections dialog's list has the keyboard: Ctrl+A selects its one connection,
    Return presses Connect; waits for one more connect run to end with it connected."""
    runs = read(trace).count("connect run ended")
    connections = open_connections(session, window, pid)
    press(session, connections, "ctrl+a")
    session.send_key(connections, "Return", lambda: read(trace).count("connect run ended") > runs,
                     "the end of the connect run")
    check(read(trace).count("connect run ended: 1 connected") > runs,
          "the run did not connect: " + read(trace)[-400:])
    wait_gone(session, pid, connections)


def case_custom_pages(session, args):
    """A custom pages set of two pages, each with a large label of its own colour and a text
    bound to a scripted value, opened through the File menu and the open dialog on a connection
    made through the Connections dialog; its pages switched in the custom tree. Closing asks
    only to disconnect, and leaves the set file as it was."""
    set_file = os.path.join(session.home, "Custom Pages", "Colours.pag")
    install_test_connection(session, args, set_file, SET_PAGES)
    with open(set_file, "rb") as f:
        written = f.read()

    trace = os.path.join(session.root, "trace.txt")
    console, window = start_console(session, trace)
    pid = console.pid
    connect_all(session, window, pid, trace)

    open_custom_set(session, window, pid, "Colours.pag")

    # The set's root is selected and shown: only its colour is in the page area.
    area = page_area(session, window)
    first, second = SET_PAGES[0][0], SET_PAGES[1][0]
    screen = shows_page(session, window, first, "root")
    check(screen.count(dict(SET_PAGES)[second], *area) == 0, "the root shows the second page's colour")
    keep_screenshot(session, args, "custom-pages-root.png")

    # A click on the selected item in the custom tree (the lowest selected row on the left)
    # gives it the keyboard; Down shows the child page, Up the root again. The open dialog's
    # name completer may show its list after the dialog has gone (it lists the folder in the
    # background); a click would only close it, so Escape does first.
    close_others(session, pid, window)
    x = session.geometry(window)[0]
    rows = screen.rows_with(TREE_SELECTION, x + 10, x + LEFT_PANEL - 10, least=60)
    # Runs of rows as tall as a tree item (the panel's frame lines are one or two rows).
    items = []
    for y in rows:
        if items and items[-1][1] == y - 1:
            items[-1][1] = y
        else:
            items.append([y, y])
    items = [(top, bottom) for top, bottom in items if bottom - top >= 10]
    check(items, "no selected item in the page trees")
    session.xdotool("mousemove", "--sync", str(x + LEFT_PANEL // 2), str(sum(items[-1]) // 2))
    session.xdotool("click", "1")
    # Right opens the root (or, open already, moves to its child); Down then reaches the child.
    for keys, shown, other, name in ((("Right", "Down"), second, first, "child"),
                                     (("Up",), first, second, "back")):
        for key in keys:
            press(session, window, key)
        screen = shows_page(session, window, shown, name)
        check(screen.count(dict(SET_PAGES)[other], *area) == 0,
              "the page \"%s\" shows the colour of \"%s\"" % (shown, other))
        keep_screenshot(session, args, "custom-pages-%s.png" % name)

    # Alt+F4: the only question is the disconnection's; nothing was changed, nothing is saved.
    box = press_to_open(session, window, pid, "alt+F4", "Zentharion")
    session.send_key(box, "Return", lambda: console.poll() is not None or box not in session.windows_of(pid),
                     "the question to be answered")
    wait_for("the end of the console, or another question",
             lambda: console.poll() is not None or
             [w for w in session.windows_of(pid) if w not in (window, box) and
              session.xdotool("getwindowname", w) == "Zentharion"])
    check(console.poll() is not None, "another question after the disconnection's")
    code = session.wait_exit(console)
    check(code == 0, "the console ended with %s:\n%s" % (code, read(trace)[-4000:]))
    with open(set_file, "rb") as f:
        check(f.read() == written, "the set file changed")


# The band colours of the thresholds case: severity 1 and 6.
LOWEST = (0, 255, 0)
EXTREME = (255, 0, 0)
# The package's root page: a large text of Load in two bands, up to 50 the lowest, above it
# the extreme; Load is 42.
THRESHOLD_PAGES = """<TEMPLATES>
  <TEMPLATE NAME="Package" ID="P1">
    <TEXT ID="C1" LEFT="0.1" TOP="0.1" RIGHT="0.9" BOTTOM="0.6">
      <DATA DATASOURCE="TestDatasource" DATASET="Data" OBJECT="CPU" />
      <METRIC ID="Load" INSTANCE="" MIN="0" MAX="Auto" DECIMAL-PLACES="0">
        <THRESHOLDS PERCENTAGE="False" START-VALUE="Auto">
          <THRESHOLD END-VALUE="50" SEVERITY="1" />
          <THRESHOLD END-VALUE="Auto" SEVERITY="6" />
        </THRESHOLDS>
      </METRIC>
      <PROPERTIES TEXT-HEIGHT="99" SHOW-DESCRIPTIVE-TEXT="False" TEXT-ALIGNMENT="Left" USE-FORMATTED-STRING="False" FORMATTED-STRING="" NON-METRIC-TEXT-COLOR="clWhite" />
    </TEXT>
  </TEMPLATE>
</TEMPLATES>
"""
# In "Edit Thresholds...": the frame of the default button (OK), the layout's spacing, and
# how far the row of band buttons lies above OK's (their middles).
DEFAULT_FRAME = (38, 112, 158)
SPACING = 6
BAND_ROW_ABOVE_OK = 36


def bounds_of(screen, colour, left, top, right, bottom):
    """The smallest rectangle (left, top, right, bottom, all included) holding every pixel of
    that colour in the area; None when there is none."""
    xs, ys = [], []
    wanted = bytes(colour)
    for y in range(top, bottom):
        row = screen.pixels[y * screen.width * 3:(y + 1) * screen.width * 3]
        for x in range(left, right):
            if row[x * 3:x * 3 + 3] == wanted:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def click(session, x, y, button="1"):
    session.xdotool("mousemove", "--sync", str(x), str(y))
    session.xdotool("click", button)


def click_in(session, window, x, y, button="1"):
    """A click at a place of the window in its own coordinates."""
    session.xdotool("windowactivate", "--sync", window)
    session.xdotool("mousemove", "--window", window, "--sync", str(x), str(y))
    session.xdotool("click", button)


def value_colour(session, window, name, guard=GUARD):
    """Waits until the page area shows the value in one band's colour; answers that colour and
    a point of it."""
    area = page_area(session, window)
    path = os.path.join(session.root, name + ".ppm")

    def shown():
        screen = session.screen(path)
        for colour in (LOWEST, EXTREME):
            if screen.count(colour, *area) > 200:
                rows = screen.rows_with(colour, area[0], area[2], least=4)
                y = rows[len(rows) // 2]
                x = next(x for x in range(area[0], area[2]) if screen.pixel(x, y) == colour)
                return colour, (x, y)
        return None
    return wait_for("the value on the page (%s)" % name, shown, guard)


def case_thresholds(session, args):
    """"Edit Thresholds..." of the run-mode menu on a package page: the first of its two bands
    deleted, OK. The value is drawn at once in the band left's colour, the connection's
    thresholds file then holds that band, and after a disconnection and a new connection the
    value is drawn in its colour again."""
    install_test_connection(session, args, os.path.join(session.root, "unused", "unused.pag"),
                            [("Unused", (0, 0, 0))], assistance=True)
    with open(os.path.join(session.home, "Packages", "Test", "TestPack.pag"), "w") as f:
        f.write(THRESHOLD_PAGES)
    trace = os.path.join(session.root, "trace.txt")
    console, window = start_console(session, trace)
    pid = console.pid
    connect_all(session, window, pid, trace)

    colour, (x, y) = value_colour(session, window, "before")
    check(colour == LOWEST, "the value is not drawn in the lowest band's colour")
    # A right click on the value opens the run-mode menu; with a metric that has assistance
    # every item is enabled: "Edit Thresholds..." is the fourth.
    click(session, x, y, "3")
    for _ in range(4):
        session.xdotool("key", "--clearmodifiers", "Down")
    session.xdotool("key", "--clearmodifiers", "Return")
    dialog = wait_new_window(session, pid, "Text Metric Properties", [window])
    left, top, width, height = session.geometry(dialog)
    box = (left, top, left + width, top + height)
    path = os.path.join(session.root, "dialog.ppm")
    # The Thresholds tab: the gauge in both bands' colours at its top, the band buttons (Add,
    # Insert, Delete) from the gauge's left edge in the row above OK's, all as wide as OK.
    def tab_shown():
        screen = session.screen(path)
        lowest, ok = bounds_of(screen, LOWEST, *box), bounds_of(screen, DEFAULT_FRAME, *box)
        if lowest and ok and bounds_of(screen, EXTREME, *box):
            return lowest, ok
        return None
    lowest, ok = wait_for("the gauge of both bands and OK", tab_shown)
    ok_width, ok_middle = ok[2] - ok[0] + 1, ((ok[0] + ok[2]) // 2, (ok[1] + ok[3]) // 2)
    click(session, lowest[0] + 2 * (ok_width + SPACING) + ok_width // 2, ok_middle[1] - BAND_ROW_ABOVE_OK)
    wait_for("the first band to go", lambda: bounds_of(session.screen(path), LOWEST, *box) is None)
    keep_screenshot(session, args, "thresholds-edited.png")
    click(session, *ok_middle)
    wait_gone(session, pid, dialog)
    # OK draws the value again at once, in the colour of the band left: the next refresh is two
    # minutes away, far beyond this wait's guard.
    colour, _ = value_colour(session, window, "after OK", guard=20)
    keep_screenshot(session, args, "thresholds-ok.png")
    check(colour == EXTREME, "right after OK the value is not drawn in the band left")

    overrides = os.path.join(session.home, "Thresholds", "E2E.mth")
    wait_for("the thresholds file", lambda: os.path.exists(overrides))
    saved = read(overrides)
    check(saved.count("<THRESHOLD ") == 1 and 'SEVERITY="6"' in saved,
          "the thresholds file does not hold the one band left:\n" + saved)

    # File > Disconnect (New, Connections..., Disconnect), confirmed.
    box = file_command(session, window, pid, 2, "Zentharion")
    press_to_close(session, pid, box, "Return")
    area = page_area(session, window)
    wait_for("the page to go", lambda: (lambda screen: screen.count(EXTREME, *area) == 0)(
        session.screen(os.path.join(session.root, "gone.ppm"))))

    connect_all(session, window, pid, trace)
    colour, _ = value_colour(session, window, "again")
    keep_screenshot(session, args, "thresholds-again.png")
    check(colour == EXTREME, "after connecting again the value is not drawn in the band left")

    close_console(session, window, console, trace)


# The window's frame around the page area (Main.h): the top bar, the borders, the status bar
# and the page trees' panel with its splitter handle.
TOP_BAR, BORDER, STATUS_BAR, TREES = 52, 4, 20, 153 + 3
ALARM_POPUP_SIZE = (220, 120)
# In each part of the alarms view the caption bar (18 rows) and the grid's header come first:
# these rows lie inside the first data row, where its text is.
FIRST_ROW_TOP, FIRST_ROW_BOTTOM = 38, 52
LOG_PART = 209


def work_area(session, window):
    """The page area with the trees (left, top, right, bottom): where the alarms view lies. The
    maximized window ends at the screen's bottom; its top is found from there (the reported
    top counts the frame twice)."""
    x, y, width, height = session.geometry(window)
    bottom = min(y + height, SCREEN_HEIGHT)
    top = bottom - height
    return x + BORDER, top + TOP_BAR + BORDER, x + width - BORDER, bottom - STATUS_BAR - BORDER


def text_component_centre(session, window):
    """The middle of the fixture's text (0.1 to 0.5 across, 0.75 to 0.85 down the page)."""
    left, top, right, bottom = work_area(session, window)
    left += TREES
    return left + (right - left) * 3 // 10, top + (bottom - top) * 8 // 10


def show_alarms_tab(session, window):
    """A click on the status bar's "Alarms" tab, the rightmost."""
    x, y, width, height = session.geometry(window)
    bottom = min(y + height, SCREEN_HEIGHT)
    session.xdotool("mousemove", "--sync", str(x + width - 12 - 30), str(bottom - STATUS_BAR // 2))
    session.xdotool("click", "1")


def log_has_entry(session, window):
    """The alarm log's first row has a "Priority" cell: white text between 150 and 210 pixels
    from the grid's left edge ("<No entries>" stays in the first column)."""
    left, top, right, bottom = work_area(session, window)
    screen = session.screen(os.path.join(session.root, "log.ppm"))
    top = bottom - LOG_PART
    return bright(screen, left + 152, top + FIRST_ROW_TOP, left + 208, top + FIRST_ROW_BOTTOM) > 10


def alarms_grid_has_row(session, window):
    """The alarms grid's first row shows an alarm: text in its "Metric" and "Status" columns
    ("<No alarms>" stays in the first column)."""
    left, top, right, bottom = work_area(session, window)
    screen = session.screen(os.path.join(session.root, "alarms.ppm"))
    return bright(screen, left + 310, top + FIRST_ROW_TOP, right - 20, top + FIRST_ROW_BOTTOM) > 40


def bright(screen, left, top, right, bottom):
    """How many pixels of the rectangle are near white (text, antialiased or not)."""
    found = 0
    for y in range(max(top, 0), min(bottom, screen.height)):
        for x in range(max(left, 0), min(right, screen.width)):
            if min(screen.pixel(x, y)) >= 200:
                found += 1
    return found


def windows_titled(session, pid, title):
    return [w for w in session.windows_of(pid) if session.xdotool("getwindowname", w) == title]


def popups_of(session, pid):
    """The alarm pop-ups shown: the console's windows of the pop-up's size."""
    return [w for w in session.windows_of(pid) if session.geometry(w)[2:] == ALARM_POPUP_SIZE]


def link(session, wizard, tabs):
    """Follows the wizard's description link reached by that many Tabs from its start (past its
    six links and the check box, Return presses OK)."""
    session.xdotool("windowactivate", "--sync", wizard)
    session.xdotool("key", "--clearmodifiers", "ctrl+Home")
    for _ in range(tabs):
        session.xdotool("key", "--clearmodifiers", "Tab")
    session.xdotool("key", "--clearmodifiers", "Return")


def page_dialog(session, pid, title, known):
    page = wait_new_window(session, pid, title, known)
    session.xdotool("windowactivate", "--sync", page)
    return page


def keys(session, *names):
    for name in names:
        session.xdotool("key", "--clearmodifiers", name)


def case_alarm(session, args):
    """A metric value alarm made through the wizard from a text's run-mode menu: above 50, held
    2 seconds, high priority, a pop-up. The value rises: the pop-up slides in, the log has its
    row and the high counter counts it. After a restart the alarm is in Alarms.dat and in the
    view."""
    set_file = os.path.join(session.home, "Custom Pages", "Colours.pag")
    install_test_connection(session, args, set_file, SET_PAGES[:1])
    script_value(session, 10)
    set_refresh_intervals(session, "E2E", 1)
    trace = os.path.join(session.root, "trace.txt")
    console, window = start_console(session, trace)
    pid = console.pid
    connect_all(session, window, pid, trace)
    open_custom_set(session, window, pid, "Colours.pag")
    shows_page(session, window, SET_PAGES[0][0], "page")
    close_others(session, pid, window)

    # The text's run-mode menu opens on the right button's release; Down passes the disabled
    # "Assistance..." on its way to "Add Alarm...".
    x, y = text_component_centre(session, window)
    session.xdotool("mousemove", "--sync", str(x), str(y))
    session.xdotool("mousedown", "3")
    session.xdotool("mouseup", "3")
    menu = wait_new_window(session, pid, "Zentharion", [window])
    keys(session, "Down", "Down", "Down", "Down", "Return")
    wait_gone(session, pid, menu)
    wizard = wait_new_window(session, pid, "Add Metric Value Alarm", [window])
    check(not windows_titled(session, pid, "Getting Started"),
          "the alarms hint opened beside the wizard")
    known = [window, wizard]

    # Connections and metric come from the text; the other links in their order.
    link(session, wizard, 3)
    page = page_dialog(session, pid, "Set Condition", known)
    keys(session, "Down", "Tab")  # "Greater than", then the value
    session.xdotool("type", "--delay", "5", "50")
    keys(session, "Return")
    wait_gone(session, pid, page)
    link(session, wizard, 4)
    page = page_dialog(session, pid, "Set Time", known)
    keys(session, "Down", "Tab", "ctrl+a")  # "after ... true for:", then its count
    session.xdotool("type", "--delay", "5", "2")
    keys(session, "Tab", "Up", "Return")  # "Seconds"
    wait_gone(session, pid, page)
    link(session, wizard, 5)
    page = page_dialog(session, pid, "Priority", known)
    keys(session, "End", "Return")  # "High"
    wait_gone(session, pid, page)
    link(session, wizard, 6)
    page = page_dialog(session, pid, "Alarm Actions", known)
    keys(session, "Tab", "space")  # Add's menu
    wait_for("the Add menu", lambda: len(session.windows_of(pid)) > len(known) + 1)
    keys(session, "Up", "Return", "Return")  # "Popup Message Action", then OK
    wait_gone(session, pid, page)
    keep_screenshot(session, args, "alarm-wizard.png")
    # Past the six links and the check box: OK.
    link(session, wizard, 8)
    wait_gone(session, pid, wizard)
    alarms_file = os.path.join(session.home, "Alarms.dat")
    wait_for("Alarms.dat", lambda: os.path.exists(alarms_file))

    # The value rises above the level and stays: 2 s later the alarm fires.
    script_value(session, 90)
    wait_for("the alarm pop-up", lambda: popups_of(session, pid))
    wait_for("the high counter", lambda: "alarm counters: low 0, medium 0, high 1" in read(trace))
    wait_for("the alarm log's row", lambda: log_has_entry(session, window))
    keep_screenshot(session, args, "alarm-fired.png")
    close_console(session, window, console)

    saved = read(alarms_file)
    for text in ('OBJECT="CPU" METRIC="Load"', 'TYPE="GreaterThan" VALUE="50"',
                 '<TIME VALUE="2" TYPE="SECONDS"', "<ACTION-POPUP", "E2E", 'PRIORITY="High"'):
        check(text in saved, "Alarms.dat has no %s:\n%s" % (text, saved))

    # A new start reads it: the view lists it once a connection is live.
    trace = os.path.join(session.root, "trace2.txt")
    console, window = start_console(session, trace)
    connect_all(session, window, console.pid, trace)
    show_alarms_tab(session, window)
    wait_for("the alarm in the view", lambda: alarms_grid_has_row(session, window))
    keep_screenshot(session, args, "alarm-restart.png")
    close_console(session, window, console)


def overlaps(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def hints_over(session, pid, dialog):
    """The getting-started hints shown over the dialog's window."""
    place = session.geometry(dialog)
    return [w for w in windows_titled(session, pid, "Getting Started")
            if overlaps(session.geometry(w), place)]


def retrying(step):
    """The step's answer, or None when it gave up waiting."""
    try:
        return step()
    except HarnessError:
        return None


def dialog_clear_of_hints(session, pid, title, known, args, shot):
    """The dialog titled title, once it has opened and no hint lies over it (the screenshot
    kept)."""
    dialog = page_dialog(session, pid, title, known)
    wait_for("the hint out of the way of \"%s\"" % title, lambda: not hints_over(session, pid, dialog))
    keep_screenshot(session, args, shot)
    return dialog


# The Select Metric page (fixed size) from its window's reported top left (the reported top
# counts the frame's title twice): the Instance list's arrow. In its open list "<Total>" is the
# middle row of "C:", "<Total>" and "<All Instances>".
INSTANCE_ARROW = (276, 85)


def case_alarm_tab(session, args):
    """With the getting-started hints on, the Alarms tab shows its hint. A metric value alarm
    made through the wizard from the Alarms Settings' menu: the hint steps aside for the wizard
    and for every dialog it opens and comes back after, "<Total>" is chosen in the Instance list
    by a click, and the alarm is saved with it. Options > Refresh Intervals also keeps clear of
    the hint."""
    set_file = os.path.join(session.home, "Custom Pages", "Colours.pag")
    install_test_connection(session, args, set_file, SET_PAGES[:1], disks=True)
    trace = os.path.join(session.root, "trace.txt")
    console, window = start_console(session, trace)
    pid = console.pid
    connect_all(session, window, pid, trace)
    open_custom_set(session, window, pid, "Colours.pag")
    shows_page(session, window, SET_PAGES[0][0], "page")
    close_others(session, pid, window)

    # A left click on the text opens its balloon, titled "R&D servers" (the screenshot kept);
    # a click on its title closes it.
    x, y = text_component_centre(session, window)
    click(session, x, y)
    balloon = wait_new_window(session, pid, None, [window])
    keep_screenshot(session, args, "balloon-title.png")
    bx, by, _, _ = session.geometry(balloon)
    click(session, bx + 60, by + 30)
    wait_gone(session, pid, balloon)

    show_alarms_tab(session, window)
    hint = wait_new_window(session, pid, "Getting Started", [window])
    keep_screenshot(session, args, "alarm-tab-hint.png")

    # The settings grid's menu by the right button; its first command by the left.
    left, top, right, bottom = work_area(session, window)
    click(session, left + 300, top + 90, "3")
    menu = wait_new_window(session, pid, None, [window, hint])
    mx, my, _, _ = session.geometry(menu)
    click(session, mx + 40, my + 12)
    wizard = dialog_clear_of_hints(session, pid, "Add Metric Value Alarm", [window, hint],
                                   args, "alarm-tab-wizard.png")
    known = [window, wizard, hint]

    link(session, wizard, 1)
    page = dialog_clear_of_hints(session, pid, "Select Connection(s)", known, args,
                                 "alarm-tab-connections.png")
    keys(session, "Down", "Return")  # all active connections of the one type
    wait_gone(session, pid, page)

    link(session, wizard, 2)
    page = dialog_clear_of_hints(session, pid, "Select Metric", known, args, "alarm-tab-metric.png")
    keys(session, "Down", "Tab", "End", "Down")  # "Data", "Disk" (the last), "Free"
    px, py, pw, ph = session.geometry(page)
    print("e2e: Select Metric at %d,%d %dx%d" % (px, py, pw, ph))
    opened = known + [page]

    def instance_list():
        # The list opens once the instances are in (until then the box is disabled).
        click(session, px + INSTANCE_ARROW[0], py + INSTANCE_ARROW[1])
        return wait_for("the Instance list", lambda: new_window(session, pid, None, opened), guard=2)
    popup = wait_for("the Instance list open", lambda: retrying(instance_list))
    lx, ly, _, lh = session.geometry(popup)
    session.xdotool("mousemove", "--sync", str(lx + 30), str(ly + lh // 2))
    keep_screenshot(session, args, "alarm-tab-instances.png")
    session.xdotool("click", "1")
    wait_gone(session, pid, popup)
    keep_screenshot(session, args, "alarm-tab-total.png")
    session.xdotool("windowactivate", "--sync", page)
    keys(session, "Return")
    wait_gone(session, pid, page)

    link(session, wizard, 3)
    page = dialog_clear_of_hints(session, pid, "Set Condition", known, args, "alarm-tab-condition.png")
    keys(session, "Down", "Tab")
    session.xdotool("type", "--delay", "5", "50")
    keys(session, "Return")
    wait_gone(session, pid, page)
    link(session, wizard, 4)
    page = dialog_clear_of_hints(session, pid, "Set Time", known, args, "alarm-tab-time.png")
    keys(session, "Return")
    wait_gone(session, pid, page)
    link(session, wizard, 5)
    page = dialog_clear_of_hints(session, pid, "Priority", known, args, "alarm-tab-priority.png")
    keys(session, "End", "Return")
    wait_gone(session, pid, page)
    link(session, wizard, 6)
    page = dialog_clear_of_hints(session, pid, "Alarm Actions", known, args, "alarm-tab-actions.png")
    keys(session, "Tab", "space")  # Add's menu
    wait_for("the Add menu", lambda: len(session.windows_of(pid)) > len(known))
    keys(session, "Up", "Return", "Return")  # "Popup Message Action", then OK
    wait_gone(session, pid, page)
    keep_screenshot(session, args, "alarm-tab-described.png")
    link(session, wizard, 8)
    wait_gone(session, pid, wizard)
    wait_for("the hint back", lambda: windows_titled(session, pid, "Getting Started"))
    keep_screenshot(session, args, "alarm-tab-hint-back.png")

    alarms_file = os.path.join(session.home, "Alarms.dat")
    wait_for("Alarms.dat", lambda: os.path.exists(alarms_file))
    saved = read(alarms_file)
    for text in ('OBJECT="Disk"', 'METRIC="Free"', 'INSTANCE="&lt;Total>"', 'PRIORITY="High"'):
        check(text in saved, "Alarms.dat has no %s:\n%s" % (text, saved))

    # Options > Refresh Intervals (General, Interface and Refresh Intervals) while the Alarms
    # tab shows.
    intervals = menu_command(session, window, pid, "alt+o", 2, "Refresh Intervals")
    wait_for("the hint out of the way of the refresh intervals",
             lambda: not hints_over(session, pid, intervals))
    keep_screenshot(session, args, "alarm-tab-intervals.png")
    press_to_close(session, pid, intervals, "Escape")
    wait_for("the hint back", lambda: windows_titled(session, pid, "Getting Started"))
    close_console(session, window, console, trace)


def close_console(session, window, console, trace=None):
    """Alt+F4 and Yes to disconnecting: the console ends with 0."""
    box = press_to_open(session, window, console.pid, "alt+F4", "Zentharion")
    session.send_key(box, "Return", lambda: console.poll() is not None or box not in session.windows_of(console.pid),
                     "the question to be answered")
    code = session.wait_exit(console)
    check(code == 0, "the console ended with %s%s" % (code, ":\n" + read(trace)[-20000:] if trace else ""))


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def type_into(session, window, text):
    """Types text into the focused control of window, once the window manager has made it the
    active window (a hint window opening beside it may take the focus first)."""
    def active():
        session.xdotool("windowactivate", "--sync", window)
        return session.active_window() == window
    wait_for("window %s to be active" % window, active)
    session.xdotool("type", "--delay", "5", text)


def start_tds_server(session, args, script):
    """The test TDS server on a loopback port of the system's choosing: (process, port)."""
    server = os.path.join(args.fixtures, "tds-server", "tds_server.py")
    process = subprocess.Popen([sys.executable, server, script, os.path.join(session.root, "tds.log")],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline().split()
    check(len(line) == 2 and line[0] == "PORT", "the TDS server did not start: %s" % line)
    return process, int(line[1])


def case_connect_sqlserver(session, args):
    """The SQL Server package against the test TDS server: install it, create a connection
    through the pack's dialog with a SQL login, connect; its pages show values."""
    zpk = os.path.join(os.path.dirname(args.app), "SQL Server.zpk")
    check(os.path.exists(zpk), "no SQL Server package at " + zpk)
    rowsets = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "datasources",
                           "SqlServerPackageRowsets.json")
    script = os.path.join(session.root, "tds-script.json")
    with open(script, "w") as f:
        json.dump({"login": {"user": "zt", "password": "p;w=1"},
                   "sql_folder": os.path.join(session.home, "Datasources", "Halvornex") + "/",
                   "include": os.path.abspath(rowsets), "batches": []}, f)
    server, port = start_tds_server(session, args, script)
    try:
        trace = os.path.join(session.root, "trace.txt")
        console, window = start_console(session, trace, debug=True)
        pid = console.pid
        install_package(session, window, pid, zpk)

        connections = open_connections(session, window, pid)
        package = press_to_open(session, connections, pid, "space", "New Connection", [window])  # New...
        known = [window, connections, package]
        pack = press_to_open(session, package, pid, "Return", "New Connection", known)
        # Server, the Windows authentication box, login, password: the dialog's tab order.
        type_into(session, pack, "127.0.0.1,%d" % port)
        press(session, pack, "Tab")
        press(session, pack, "Tab")
        type_into(session, pack, "zt")
        press(session, pack, "Tab")
        type_into(session, pack, "p;w=1")
        known.append(pack)
        name = press_to_open(session, pack, pid, "Return", "New Connection", known)
        press_to_close(session, pid, name, "Return")
        # Connect, the default button.
        session.send_key(connections, "Return", lambda: "connect run ended" in read(trace),
                         "the end of the connect run")
        check("connect run ended: 1 connected" in read(trace),
              "the run did not connect: " + read(trace)[-400:])

        def numeric_lines():
            log = read(os.path.join(session.home, "DebugLog.txt"))
            return [line for line in log.splitlines()
                    if line.startswith("SQL Server - ") and " = " in line
                    and is_number(line.rsplit(" = ", 1)[1])]
        wait_for("value lines of the connection", numeric_lines)
        shot = os.path.join(args.artifacts or session.root, "connect-sqlserver.png")
        session.grab(shot)
        print("e2e connect-sqlserver: screenshot " + shot)

        # The package's bands follow the server's own bounds: no band is moved, so no warning
        # says so. Other windows the run opened beside the page (hints) are closed first: the
        # close question must come from the main window.
        for other in session.windows_of(pid):
            if other == window:
                continue
            title = session.xdotool("getwindowname", other)
            check(title != "Zentharion Threshold Bounds Warning", "a band was moved to a bound")
            print("e2e connect-sqlserver: closing \"%s\"" % title)
            press_to_close(session, pid, other, "Escape")
        close_console(session, window, console, trace)
        check("p;w=1" not in read(session.registry), "the password is stored in the clear")
    finally:
        server.stdin.close()
        server.wait(timeout=30)


# The connection pack's dialog, in its own coordinates: the "Remote machine" button's caption and
# the middles of the Computer, Username and Password fields.
REMOTE_MACHINE = (60, 41)
COMPUTER_FIELD = (149, 67)
USERNAME_FIELD = (149, 94)
PASSWORD_FIELD = (149, 122)
WSMAN_USER = "ZT\\zt"
WSMAN_PASSWORD = "secret"


class WsmanServer:
    """The WS-Management test server (tests/fixtures/wsman-server) on a loopback port: another
    Windows machine, its user "ZT\\zt" known to NTLM. stop takes the machine away; start brings it
    back on the same port."""

    def __init__(self, session, args):
        self.state = os.path.join(session.root, "wsman-server")
        os.makedirs(self.state)
        with open(os.path.join(self.state, "users"), "w") as f:
            f.write("ZT:zt:secret\n")
        self.script = os.path.join(args.fixtures, "wsman-server", "wsman_server.py")
        with open(os.path.join(args.fixtures, "wsman-server", "classes.json")) as f:
            self.classes = json.load(f)["classes"]
        self.process = None
        self.port = None
        self.start()

    def start(self):
        # Debian's interpreter, with its python3-gssapi and gss-ntlmssp.
        argv = ["/usr/bin/python3", self.script, "--state", self.state]
        if self.port:
            argv += ["--port", str(self.port)]
        env = dict(os.environ, NTLM_USER_FILE=os.path.join(self.state, "users"),
                   NETBIOS_COMPUTER_NAME="WINSRV01", NETBIOS_DOMAIN_NAME="ZT")
        env.pop("OPENSSL_CONF", None)
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, env=env)
        line = self.process.stdout.readline().split()
        check(len(line) == 2 and line[0] == "PORT", "the WS-Management server did not start: %s" % line)
        self.port = int(line[1])

    def stop(self):
        if self.process:
            self.process.stdin.close()
            self.process.wait(timeout=30)
            self.process = None

    def requests(self):
        return read(os.path.join(self.state, "requests.log")).splitlines()


def connection_values(session, connection):
    """The value lines the debug log holds for the connection: {"<dataset>; <object>; <metric>;
    <instance>": the last value written}."""
    found = {}
    for line in read(os.path.join(session.home, "DebugLog.txt")).splitlines():
        if line.startswith(connection + "; ") and " = " in line:
            name, value = line[len(connection) + 2:].rsplit(" = ", 1)
            found[name] = value
    return found


def first_row(classes, name):
    rows = classes[name]
    check(rows, "the server's table has no %s" % name)
    return rows[0]


def remote_expectations(classes):
    """What the pages must show of the server's table: (value's name, check of the shown text,
    what is expected), one or more per page of the package."""
    system = first_row(classes, "Win32_ComputerSystem")
    system_perf = first_row(classes, "Win32_PerfRawData_PerfOS_System")
    disk = first_row(classes, "Win32_LogicalDisk")
    adapter = first_row(classes, "Win32_NetworkAdapterConfiguration")
    processor = first_row(classes, "Win32_Processor")
    memory = first_row(classes, "Win32_PerfRawData_PerfOS_Memory")
    os_row = first_row(classes, "Win32_OperatingSystem")
    mb = 1024 * 1024
    equal = lambda expected: (lambda shown: shown == str(expected))
    near = lambda expected: (lambda shown: is_number(shown) and abs(float(shown) - expected) < 0.5)
    return [
        ("Windows System Information; Computer System; Caption; [NONE]", equal(system["Caption"])),
        ("Windows System Information; Computer System; TotalPhysicalMemory; [NONE]",
         equal(int(system["TotalPhysicalMemory"]) // mb)),
        ("Windows System Information; Processors; Name; " + processor["DeviceID"], equal(processor["Name"])),
        ("Windows System Performance; Memory; FreeRAM; [NONE]", equal(memory["AvailableMBytes"])),
        ("Windows System Information; Logical Disks; VolumeName; " + disk["DeviceID"], equal(disk["VolumeName"])),
        ("Windows System Performance; Logical Disk; FreeMegabytes; " + disk["DeviceID"],
         equal(int(disk["FreeSpace"]) // mb)),
        ("Windows System Information; Network Adapter Configurations; MACAddress; %d" % adapter["Index"],
         equal(adapter["MACAddress"])),
        ("Windows System Performance; System; Processes; [NONE]", equal(system_perf["Processes"])),
        ("Windows System Information; Operating System; BuildNumber; [NONE]", equal(os_row["BuildNumber"])),
        # The processors' rates: 30 % and 40 % busy, as the table's counters grow.
        ("Windows System Performance; Processor; PercentProcessorTime; <Total>", near(35)),
    ]


def shown_wrong(session, connection, classes):
    """The expected values the debug log does not show (yet) as the table has them."""
    values = connection_values(session, connection)
    return ["%s = %s" % (name, values.get(name, "(none)"))
            for name, right in remote_expectations(classes) if not right(values.get(name, ""))]


REMOTE_ALARMS = """<ALARMS>
  <ALARM TYPE="MetricValue" PRIORITY="High" ENABLED="True" TIME-BASED="False" TRIGGER-ONCE="True">
    <CONNECTION TYPE="Windows" INDIVIDUAL="False">
      <CONNECTIONS />
    </CONNECTION>
    <METRIC DATASET="Windows System Performance" OBJECT="Processor" METRIC="% Processor Time" INSTANCE="&lt;Total&gt;" />
    <CONDITION TYPE="GreaterThan" VALUE="20" />
    <TIME VALUE="0" TYPE="SECONDS" />
    <ACTIONS />
  </ALARM>
  <ALARM TYPE="LostConnection" PRIORITY="Medium" ENABLED="True">
    <CONNECTION TYPE="Windows" INDIVIDUAL="False">
      <CONNECTIONS />
    </CONNECTION>
    <ACTIONS />
  </ALARM>
  <ALARM TYPE="RestoredConnection" PRIORITY="Low" ENABLED="True">
    <CONNECTION TYPE="Windows" INDIVIDUAL="False">
      <CONNECTIONS />
    </CONNECTION>
    <ACTIONS />
  </ALARM>
</ALARMS>
"""


def alarm_counters(trace):
    """The alarm counters the window showed last: (low, medium, high)."""
    found = re.findall(r"alarm counters: low (\d+), medium (\d+), high (\d+)", read(trace))
    return tuple(int(n) for n in found[-1]) if found else (0, 0, 0)


def create_remote_connection(session, args, window, pid, computer):
    """File > Connections..., New..., the Windows package, and in the pack's dialog by the mouse
    "Remote machine" with its computer, user and password; the name proposed kept. Answers the
    Connections dialog, the new connection selected."""
    connections = open_connections(session, window, pid)
    package = press_to_open(session, connections, pid, "space", "New Connection", [window])  # New...
    known = [window, connections, package]
    pack = press_to_open(session, package, pid, "Return", "New Connection", known)
    click_in(session, pack, *REMOTE_MACHINE)
    for field, text in ((COMPUTER_FIELD, computer), (USERNAME_FIELD, WSMAN_USER),
                        (PASSWORD_FIELD, WSMAN_PASSWORD)):
        click_in(session, pack, *field)
        type_into(session, pack, text)
    keep_screenshot(session, args, "remote-pack-dialog.png")
    known.append(pack)
    name = press_to_open(session, pack, pid, "Return", "New Connection", known)
    press_to_close(session, pid, name, "Return")
    return connections


def page_changes(session, window, before, name):
    """Waits until the page area differs from the screen before; answers the screen then."""
    area = page_area(session, window)
    path = os.path.join(session.root, name + ".ppm")

    def changed():
        screen = session.screen(path)
        left, top, right, bottom = area
        for y in range(top, bottom, 7):
            row = slice(y * screen.width * 3 + left * 3, y * screen.width * 3 + right * 3)
            if screen.pixels[row] != before.pixels[row]:
                return screen
        return None
    return wait_for("the page \"%s\" on the screen" % name, changed)


def case_connect_remote(session, args):
    """Another Windows machine over WS-Management: the test server on a loopback port, a
    connection made in the Connections dialog with "Remote machine", its computer, user and
    password. Its pages show the server's values; after a restart with 2-second refreshes an
    alarm fires on a remote counter, history is kept, the machine goes away (the lost
    connection's alarm) and comes back (the restored one's); Disconnect ends it."""
    zpk = os.path.join(os.path.dirname(args.app), "Windows.zpk")
    check(os.path.exists(zpk), "no Windows package at " + zpk)
    server = WsmanServer(session, args)
    connection = "Windows - 127.0.0.1_%d" % server.port
    try:
        # The first start: the connection made and connected through the dialogs.
        trace = os.path.join(session.root, "trace.txt")
        console, window = start_console(session, trace, debug=True)
        pid = console.pid
        install_package(session, window, pid, zpk)
        connections = create_remote_connection(session, args, window, pid, "127.0.0.1:%d" % server.port)
        session.send_key(connections, "Return", lambda: "connect run ended" in read(trace),
                         "the end of the connect run")  # Connect, the default button
        check("connect run ended: 1 connected" in read(trace),
              "the run did not connect: " + read(trace)[-400:])
        wait_for("the server's values on the pages",
                 lambda: not shown_wrong(session, connection, server.classes),
                 guard=GUARD)
        keep_screenshot(session, args, "remote-overview.png")
        check(any(line.startswith("AUTH Negotiate ZT\\zt") for line in server.requests()),
              "the server saw no NTLM login of ZT\\zt")
        check(any(line.startswith("SEALED ") for line in server.requests()),
              "the requests were not encrypted")
        close_others(session, pid, window)
        close_console(session, window, console, trace)
        check(WSMAN_PASSWORD not in read(session.registry), "the password is stored in the clear")

        # The second start: alarms on every Windows connection, refreshes every 2 seconds.
        with open(os.path.join(session.home, "Alarms.dat"), "w") as f:
            f.write(REMOTE_ALARMS)
        set_refresh_intervals(session, connection, 2)
        trace = os.path.join(session.root, "trace2.txt")
        console, window = start_console(session, trace, debug=True)
        pid = console.pid
        # The Connections dialog opens by itself at a start with connections: Connect.
        connections = wait_new_window(session, pid, "Connections", [window])
        press(session, connections, "ctrl+a")
        session.send_key(connections, "Return", lambda: "connect run ended" in read(trace),
                         "the end of the connect run")
        check("connect run ended: 1 connected" in read(trace),
              "the run did not connect: " + read(trace)[-400:])
        wait_for("the processor alarm", lambda: alarm_counters(trace)[2] == 1)
        keep_screenshot(session, args, "remote-alarm.png")

        # Every page of the package, one after the other in its tree: the selected row (the
        # connection's overview) clicked, opened, then each page below it.
        close_others(session, pid, window)
        x = session.geometry(window)[0]
        screen = session.screen(os.path.join(session.root, "tree.ppm"))
        rows = screen.rows_with(TREE_SELECTION, x + 10, x + LEFT_PANEL - 10, least=60)
        check(rows, "no selected row in the page tree")
        click(session, x + LEFT_PANEL // 2, rows[0] + 4)
        press(session, window, "Right")
        for page in ("Processor", "Memory", "Disks", "Network", "Processes", "System"):
            press(session, window, "Down")
            screen = page_changes(session, window, screen, page)
            keep_screenshot(session, args, "remote-%s.png" % page.lower())
        wrong = shown_wrong(session, connection, server.classes)
        check(not wrong, "values unlike the server's table:\n" + "\n".join(wrong))

        # History: the connection's history file is written while it runs.
        data = os.path.join(session.home, "Data")
        wait_for("the connection's history written",
                 lambda: [name for name in os.listdir(data) if name.startswith(connection + ".")
                          and os.path.getsize(os.path.join(data, name)) > 0]
                 if os.path.isdir(data) else None)

        # The machine goes away: the connection is lost; it comes back: restored, values again.
        server.stop()
        wait_for("the lost connection's alarm", lambda: alarm_counters(trace)[1] == 1)
        keep_screenshot(session, args, "remote-lost.png")
        log = os.path.join(session.home, "DebugLog.txt")
        logged, asked = len(read(log).splitlines()), len(server.requests())
        server.start()  # its counters from their start again, as after a restart of Windows
        wait_for("the restored connection's alarm", lambda: alarm_counters(trace)[0] == 1)
        wait_for("two readings of the processors since",
                 lambda: sum(line.startswith("ENUMERATE Win32_PerfRawData_PerfOS_Processor ")
                             for line in server.requests()[asked:]) >= 2)
        busy = [line.rsplit(" = ", 1)[1] for line in read(log).splitlines()[logged:]
                if line.startswith(connection + "; Windows System Performance; Processor; Percent")]
        check(busy and all(is_number(value) and 0 <= float(value) <= 100 for value in busy),
              "processor shares after the restart: %s" % busy)
        keep_screenshot(session, args, "remote-restored.png")

        # File > Disconnect (New, Connections..., Disconnect), and Yes.
        box = file_command(session, window, pid, 2, "Zentharion")
        press_to_close(session, pid, box, "Return")
        wait_for("the connection's history files removed",
                 lambda: not [name for name in os.listdir(data) if name.startswith(connection + ".")])
        keep_screenshot(session, args, "remote-disconnected.png")
        close_window(session, window, console)
    finally:
        server.stop()


MENU_TITLES = ("File", "Edit", "View", "Component", "Options", "Packages", "Help")
MENU_BAR_ROWS = 24   # the menu bar's titles lie in the client's first rows
CAPTION_LIGHT = 200  # the white captions, antialiased: every channel at least this


def menu_title_spans(screen, left, top, right):
    """The menu bar's titles as column spans of light caption pixels, left to right: columns
    with caption pixels less than 14 apart belong to one title (titles lie 20 or more apart)."""
    def caption(x):
        for y in range(top, min(top + MENU_BAR_ROWS, screen.height)):
            if min(screen.pixel(x, y)) >= CAPTION_LIGHT:
                return True
        return False
    columns = [x for x in range(left, right) if caption(x)]
    spans = []
    for x in columns:
        if spans and x - spans[-1][1] < 14:
            spans[-1][1] = x
        else:
            spans.append([x, x])
    return spans


def case_menus(session, args):
    """A mouse click on each menu title of the real window opens that title's menu, and Escape
    closes it again: nothing lies over the menu bar."""
    trace = os.path.join(session.root, "trace.txt")
    console, window = start_console(session, trace)
    pid = console.pid
    x, _, width, _ = wait_for("the maximized window",
                              lambda: (lambda g: g if g[2] >= 1270 else None)(
                                  session.geometry(window)))
    wait_for("the first paint", lambda: "LC 8 first paint" in read(trace))
    shot = os.path.join(args.artifacts or session.root, "menu-bar.ppm")
    screen = session.screen(shot)
    # The menu bar is the first black row at the window's left edge, below the frame's title
    # (xdotool's y of a framed window is not the client's).
    top = wait_for("the menu bar's black", lambda: next(
        (row for row in range(0, 80) if max(screen.pixel(x + 1, row)) < 30), None), guard=1)
    # The titles end before the toolbars' first buttons and the alarm counters on the right.
    spans = menu_title_spans(screen, x, top, x + width // 2)
    check(len(spans) == len(MENU_TITLES),
          "the menu bar at %d,%d shows %d titles, not %d: %s" % (x, top, len(spans), len(MENU_TITLES),
                                                                 spans))
    for title, (first, last) in zip(MENU_TITLES, spans):
        known = session.windows_of(pid)
        centre_x, centre_y = (first + last) // 2, top + MENU_BAR_ROWS // 2
        session.xdotool("mousemove", "--sync", str(centre_x), str(centre_y))
        session.xdotool("click", "1")
        popup = wait_for("the %s menu to open on a click" % title,
                         lambda: next((w for w in session.windows_of(pid) if w not in known), None),
                         guard=20)
        px, py, _, _ = session.geometry(popup)
        check(first - 40 <= px <= last and py >= top + 10,
              "the window opened by a click on %s lies at %d,%d, not under its title" %
              (title, px, py))
        session.xdotool("key", "--clearmodifiers", "Escape")
        wait_gone(session, pid, popup)
    close_window(session, window, console)


CASES = {"connect-remote": case_connect_remote, "start": case_start, "second": case_second, "close": case_close, "freeze": case_freeze,
         "connect-local": case_connect_local, "connect-sqlserver": case_connect_sqlserver,
         "custom-pages": case_custom_pages, "thresholds": case_thresholds,
         "first-run": case_first_run, "alarm": case_alarm, "alarm-tab": case_alarm_tab,
         "menus": case_menus}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--app", required=True)
    parser.add_argument("--grab", required=True)
    parser.add_argument("--fixtures", default="")
    parser.add_argument("--fixture-tool", default="", help="zt_e2e_fixture, for the cases on the test pack")
    parser.add_argument("--screenshot", default="", help="keep the start screenshot here")
    parser.add_argument("--artifacts", default="", help="keep screenshots in this folder")
    args = parser.parse_args()
    with Session(args.app, args.grab) as session:
        CASES[args.case](session, args)
    print("e2e %s: passed" % args.case)


if __name__ == "__main__":
    main()
