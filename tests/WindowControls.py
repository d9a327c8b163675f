#!/usr/bin/python3
# Finds the window's controls as a screen reader does, through AT-SPI, so that a test can put the
# pointer on them wherever the layout has placed them.
# WindowControls.py PID place ROLE NAME   prints the control's centre on the screen: "X Y"
# WindowControls.py PID status            prints the status line's text
import sys
import time

import pyatspi


def find_app(pid, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid and app.childCount:
                    return app
            except Exception:
                pass  # an application going away meanwhile
        time.sleep(0.2)
    sys.exit("the window is not on the accessibility bus")


def controls(app):
    for window in app:
        if window.name == "Sonoflex":
            return list(window)
    sys.exit("no window named Sonoflex")


pid, what = int(sys.argv[1]), sys.argv[2]
nodes = controls(find_app(pid))
if what == "status":
    print(next(n.name for n in nodes if n.getRoleName() == "status bar"))
elif what == "place":
    role, name = sys.argv[3], sys.argv[4]
    found = [n for n in nodes if (n.getRoleName(), n.name) == (role, name)]
    if len(found) != 1:
        sys.exit(f"{len(found)} controls are a {role} named {name!r}")
    box = found[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        sys.exit(f"the {role} {name!r} is not shown")
    print(box.x + box.width // 2, box.y + box.height // 2)
else:
    sys.exit(f"unknown request {what}")
