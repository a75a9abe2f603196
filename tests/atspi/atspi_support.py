"""What a screen reader sees of a window, for the clients run_session.sh runs.

A client imports this, waits for its program with find_application(), reads
the tree with walk() or find(), and reports with check() and finish(): every
failed check is printed with the tree dumped once, and the exit code says
whether all held.
"""
import os
import subprocess
import sys
import time

import pyatspi

_failures = []


def _shown_frame(app):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.getRoleName() == "frame" and child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


def _settle(frame, timeout=5.0):
    """Until the window manager has placed the window: its place on the
    screen the same for half a second."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        box = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        now = (box.x, box.y, box.width, box.height)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 0.5:
            return
        time.sleep(0.1)


def find_application(name, timeout=20.0):
    """The program's accessible application, once its window is on the bus."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            frame = _shown_frame(app) if app is not None and app.name == name else None
            if frame is not None:
                _settle(frame)
                return app
        time.sleep(0.2)
    print(f"no application {name!r} on the accessibility bus")
    sys.exit(1)


def role(node):
    return node.getRoleName()


def walk(node, depth=0):
    """Every node under `node`, with its depth, in document order."""
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(root, predicate):
    return [node for node, _ in walk(root) if predicate(node)]


def find_one(root, predicate, what, timeout=10.0):
    """The first node the predicate holds for, waiting for it to appear."""
    deadline = time.monotonic() + timeout
    while True:
        found = find(root, predicate)
        if found or time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    check(bool(found), f"no {what}")
    return found[0] if found else None


def text(node):
    """The node's text, where it offers the Text interface; else its name."""
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return node.name


def table_cells(node):
    """The header and the rows of a node offering the Table interface."""
    table = node.queryTable()
    header = []
    for c in range(table.nColumns):
        cell = table.getColumnHeader(c)
        header.append(cell.name if cell is not None else table.getColumnDescription(c))
    rows = []
    for r in range(table.nRows):
        rows.append([text(table.getAccessibleAt(r, c)) for c in range(table.nColumns)])
    return header, rows


def dump(root, out=sys.stdout):
    for node, depth in walk(root):
        description = f" ({node.description})" if node.description else ""
        print(f"{'  ' * depth}{role(node)}: {node.name!r}{description}", file=out)


def click(node):
    """A real mouse click in the middle of the node, through the X server. An
    action through AT-SPI would wait for a modal dialog it opens to end."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def activate(app):
    """The program's main window gets the keyboard, as a click on it would give."""
    frame = _shown_frame(app)
    if frame is not None:
        subprocess.run(["xdotool", "search", "--sync", "--name", f"^{frame.name}$", "windowactivate", "--sync"],
                       check=False, timeout=10)


def keys(*names):
    """Keys as xdotool names them ("Return", "Tab", "alt+v"), to the focused window."""
    subprocess.run(["xdotool", "key", "--delay", "30", *names], check=True)


def check(condition, message):
    if not condition:
        _failures.append(message)
    return condition


def finish(root):
    """Exit 0 when every check held; otherwise name them and dump the tree.
    ATSPI_DUMP=1 in the environment dumps it in any case."""
    if os.environ.get("ATSPI_DUMP") == "1":
        dump(root)
    if not _failures:
        print(f"{root.name}: every check held")
        sys.exit(0)
    for failure in _failures:
        print(f"FAILED: {failure}")
    print("--- the accessible tree:")
    dump(root)
    sys.exit(1)
