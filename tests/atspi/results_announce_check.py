"""A finished run announces its verdict: a screen reader hears the verdict
label's name change to the new verdict, and the status bar says it.

Usage (through run_session.sh): results_announce_check.py Dunmere
The window starts empty; the client clicks the Generate sample button and
confirms its dialog with Return.
"""
import sys
import time

from gi.repository import GLib
import pyatspi

import atspi_support as a

app = a.find_application(sys.argv[1])
hint = a.find_one(app, lambda n: a.role(n) == "label" and n.name.startswith("Nothing has run yet."),
                  "hint in the empty window")

heard = []


def on_name(event):
    try:
        source = event.source
        name, description, role = source.name, source.description, a.role(source)
    except Exception:  # gone already: the panel replaces its legend's labels
        return
    # The panel's verdict, not the status bar's copy of it.
    if role == "label" and description == "Verdict" and name.startswith("Chi-square "):
        heard.append(name)
        pyatspi.Registry.stop()


def run():
    a.activate(app)
    is_dialog = lambda n: a.role(n) == "dialog" and n.name == "Generate sample"
    # A click before the window manager has the window in place can miss: again.
    for _ in range(5):
        button = a.find_one(app, lambda n: a.role(n) == "push button" and n.name == "Generate sample",
                            "Generate sample button")
        if button is None:
            break
        a.click(button)
        deadline = time.monotonic() + 2
        while not a.find(app, is_dialog) and time.monotonic() < deadline:
            time.sleep(0.1)
        if a.find(app, is_dialog):
            break
    if a.find_one(app, is_dialog, "Generate sample dialog") is not None:
        a.keys("Return")
    return False


pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
GLib.timeout_add(200, run)
GLib.timeout_add_seconds(20, lambda: pyatspi.Registry.stop() or False)
pyatspi.Registry.start()

a.check(bool(heard), "no name change to a verdict was heard")
status = a.find(app, lambda n: a.role(n) == "label" and n.name.startswith("Chi-square ") and
                any(a.role(p) == "status bar" for p in [n.parent] if p is not None))
a.check(bool(status), "the status bar does not say the verdict")
a.finish(app)
