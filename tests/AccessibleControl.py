#!/usr/bin/python3
# Finds a control of the window by its accessible name through AT-SPI, as a screen reader does,
# so that a test can press it wherever the layout puts it.
#   AccessibleControl.py PID center NAME [ROLE]   "X Y": the middle of the shown control (of that
#                                                 role, "spin button", when given) on the screen
#   AccessibleControl.py PID status TEXT          waits until the status line reads TEXT
#   AccessibleControl.py PID text                 the status line's text as it is
#   AccessibleControl.py PID box NAME             "X Y W H": where the shown control is
#   AccessibleControl.py PID description NAME     the shown control's description
# Each waits up to 30 s for what it looks for and exits 1 (saying what it saw) without it.
import sys
import time

import pyatspi

pid, what = int(sys.argv[1]), sys.argv[2]
name = sys.argv[3] if len(sys.argv) > 3 else None
role = sys.argv[4] if len(sys.argv) > 4 else None


def application():
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid and app.childCount:
                return app
        except Exception:
            pass  # an application going away meanwhile
    return None


def controls(node):
    for child in node:
        if child is not None:
            yield child
            yield from controls(child)


seen = None
end = time.time() + 30
while time.time() < end:
    try:
        app = application()
        top = app[0] if app is not None else None
        if top is not None:
            if what in ("center", "box", "description"):
                # In any of its windows: the main window, a question over it.
                for node in controls(app):
                    if (node.name == name and (role is None or node.getRoleName() == role) and
                            node.getState().contains(pyatspi.STATE_SHOWING)):
                        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                        if box.width > 0 and box.height > 0:
                            if what == "center":
                                print(box.x + box.width // 2, box.y + box.height // 2)
                            elif what == "box":
                                print(box.x, box.y, box.width, box.height)
                            else:
                                print(node.description)
                            sys.exit(0)
                seen = "no shown control of that name"
            else:
                bar = [n for n in controls(top) if n.getRoleName() == "status bar"]
                seen = bar[0].name if bar else "no status bar"
                if what == "text":
                    print(seen)
                    sys.exit(0)
                if seen == name:
                    sys.exit(0)
    except Exception as error:  # a control rebuilt while it is looked at
        seen = repr(error)
    time.sleep(0.1)
print(f"{what} {name!r}: {seen}", file=sys.stderr)
sys.exit(1)
