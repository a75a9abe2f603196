"""Every field of every dialog is named for a screen reader, with what it is
and, for an edit, the range it takes; the dialog opens with the focus on its
first field.

Usage (through run_session.sh): dialog_fields_check.py Dunmere|Quillet0.2b
Each dialog is opened with the keys a user would press and closed with Escape.
"""
import sys
import time

import pyatspi

import atspi_support as a

# Per program: the dialog's caption, the keys that open it, and the name the
# focused field's starts with when it opens.
DIALOGS = {
    "Dunmere": [
        ("Generate sample", ["ctrl+1"], "Bernoulli, "),
        ("P-levels", ["ctrl+2"], "Bernoulli, "),
        ("Power", ["ctrl+3"], "Bernoulli, "),
        ("Time", ["ctrl+4"], "Sample size, "),
        ("Random State", ["alt+e", "s"], "New random state, "),
    ],
    "Quillet0.2b": [
        ("Settings", ["alt+m", "e"], "Variates per sample test, "),
        ("Random State", ["alt+e", "s"], "New random state, "),
    ],
}

program = sys.argv[1]
app = a.find_application(program)


def dialog_named(caption):
    return lambda n: a.role(n) == "dialog" and n.name == caption


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


for caption, keys, first in DIALOGS[program]:
    is_dialog = dialog_named(caption)
    for _ in range(5):
        a.activate(app)
        a.keys(*keys)
        deadline = time.monotonic() + 3
        while not a.find(app, is_dialog) and time.monotonic() < deadline:
            time.sleep(0.1)
        if a.find(app, is_dialog):
            break
    dialog = a.find_one(app, is_dialog, f"{caption} dialog")
    if dialog is None:
        continue
    fields = a.find(dialog, lambda n: a.role(n) in ("text", "radio button"))
    a.check(len(fields) > 0, f"{caption}: no fields")
    for field in fields:
        name = field.name
        a.check(bool(name), f"{caption}: a {a.role(field)} has no name")
        if a.role(field) == "text":
            a.check(" to " in name, f"{caption}: {name!r} does not say its range")
        else:
            a.check(name.count(", ") >= 1, f"{caption}: {name!r} does not say its group's meaning")
    # The first field has the focus once the dialog is up.
    deadline = time.monotonic() + 3
    holder = []
    while time.monotonic() < deadline:
        holder = [f for f in fields if focused(f)]
        if holder:
            break
        time.sleep(0.1)
    a.check(bool(holder) and holder[0].name.startswith(first),
            f"{caption}: the focus is on {holder[0].name if holder else 'no field'!r}, not the first field")
    buttons = a.find(dialog, lambda n: a.role(n) == "push button" and n.name == "OK")
    a.check(not any(focused(b) for b in buttons), f"{caption}: OK has the focus")
    a.keys("Escape")
    deadline = time.monotonic() + 5
    while a.find(app, is_dialog) and time.monotonic() < deadline:
        time.sleep(0.1)
    a.check(not a.find(app, is_dialog), f"{caption}: Escape did not close it")

a.finish(app)
