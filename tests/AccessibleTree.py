#!/usr/bin/python3
# Reads the window's accessibility tree through AT-SPI, as a screen reader does, and checks that
# every control has its name and role in the window's language.
# AccessibleTree.py APP LANGUAGE  (LANGUAGE: ru or en; the environment picks the window's)
import subprocess
import sys
import time

import pyatspi

app_path, language = sys.argv[1], sys.argv[2]

# role, name, description (None: any), value (current, minimum, maximum) or None, children
EXPECTED = {
    "ru": [
        ("progress bar", "Прогресс", None, (0, 0, 100), []),
        ("push button", "Открыть исходный файл", "Открыть исходный файл (Ctrl+O)", None, []),
        ("status bar", "Исходный файл не открыт", "Состояние", None, []),
        ("push button", "Ускорить звучание в ", None, None, []),
        ("push button", "Сохранить результат", "Сохранить результат (Ctrl+S)", None, []),
        ("push button", "Замедлить звучание в ", None, None, []),
        ("spin button", "Во сколько раз ускорить звучание", None, (2, 2, 5),
         [("push button", "Больше на 1"), ("push button", "Меньше на 1")]),
        ("spin button", "Во сколько раз замедлить звучание", None, (2, 2, 5),
         [("push button", "Больше на 1"), ("push button", "Меньше на 1")]),
        ("label", "Прогресс:", None, None, []),
        ("label", "Состояние:", None, None, []),
        ("label", "раз", None, None, []),
        ("label", "раз", None, None, []),
        ("push button", "Обратить звучание", None, None, []),
        ("push button", "About", None, None, []),
        ("push button", "Скорость", None, None, []),
        ("spin button", "Скорость", None, (1, 0.25, 4), []),
        ("push button", "Темп", None, None, []),
        ("spin button", "Темп", None, (1, 0.25, 4), []),
        ("push button", "Высота тона", None, None, []),
        ("spin button", "Высота тона", None, (0, -12, 12), []),
        ("check box", "Сохранить тембр", None, None, []),
        ("push button", "Прослушать", "Нет звукового сервера или устройства вывода", None, []),
        ("push button", "Отменить", "Отменить (Ctrl+Z)", None, []),
        ("push button", "Вернуть", "Вернуть (Ctrl+Shift+Z, Ctrl+Y)", None, []),
        ("check box", "Повторять", "Повторять прослушиваемое (L)", None, []),
        # Without a sound the strip tells its keys.
        ("chart", "Звуковая волна", ("Щелчок: прослушать отсюда; перетаскивание или Shift+щелчок: выделить.\n"
         "Пробел или Ctrl+Пробел: прослушать или остановить; Home, End, стрелки: курсор; Shift: выделение; Ctrl+A: выделить всё; Escape: снять выделение.\n"
         "Колесо: прокрутка; Ctrl+колесо, Ctrl+плюс, Ctrl+минус: масштаб; Ctrl+0: весь звук"), None, []),
        ("filler", "Шкала времени", None, None, []),
        ("scroll bar", "Прокрутка звуковой волны", None, None, []),
        ("label", "Длительность и формат", None, None, []),
    ],
    "en": [
        ("progress bar", "Progress", None, (0, 0, 100), []),
        ("push button", "Open sound file", "Open sound file (Ctrl+O)", None, []),
        ("status bar", "No sound file open", "Status", None, []),
        ("push button", "Speed up by ", None, None, []),
        ("push button", "Save result", "Save result (Ctrl+S)", None, []),
        ("push button", "Slow down by ", None, None, []),
        ("spin button", "Speed-up factor", None, (2, 2, 5),
         [("push button", "One more"), ("push button", "One less")]),
        ("spin button", "Slow-down factor", None, (2, 2, 5),
         [("push button", "One more"), ("push button", "One less")]),
        ("label", "Progress:", None, None, []),
        ("label", "Status:", None, None, []),
        ("label", "times", None, None, []),
        ("label", "times", None, None, []),
        ("push button", "Reverse sound", None, None, []),
        ("push button", "About", None, None, []),
        ("push button", "Speed", None, None, []),
        ("spin button", "Speed", None, (1, 0.25, 4), []),
        ("push button", "Tempo", None, None, []),
        ("spin button", "Tempo", None, (1, 0.25, 4), []),
        ("push button", "Pitch", None, None, []),
        ("spin button", "Pitch", None, (0, -12, 12), []),
        ("check box", "Keep the timbre", None, None, []),
        ("push button", "Play", "No sound server or output device", None, []),
        ("push button", "Undo", "Undo (Ctrl+Z)", None, []),
        ("push button", "Redo", "Redo (Ctrl+Shift+Z, Ctrl+Y)", None, []),
        ("check box", "Repeat", "Repeat what plays (L)", None, []),
        ("chart", "Waveform", ("Click: play from here; drag or Shift+click: select.\n"
         "Space or Ctrl+Space: play or stop; Home, End, arrows: cursor; Shift: selection; Ctrl+A: select all; Escape: select nothing.\n"
         "Wheel: scroll; Ctrl+wheel, Ctrl+plus, Ctrl+minus: zoom; Ctrl+0: whole sound"), None, []),
        ("filler", "Time ruler", None, None, []),
        ("scroll bar", "Waveform scroll", None, None, []),
        ("label", "Length and format", None, None, []),
    ],
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def find_app(process, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == process.pid and app.childCount:
                    return app
            except Exception:
                pass  # an application going away meanwhile
        time.sleep(0.2)
    return None


def value_of(node):
    try:
        v = node.queryValue()
    except NotImplementedError:
        return None
    return (v.currentValue, v.minimumValue, v.maximumValue)


# The accessibility bus and its registry are up before the window asks for them.
pyatspi.Registry.getDesktop(0).childCount
process = subprocess.Popen([app_path])
try:
    app = find_app(process)
    if app is None:
        print("FAIL: the window did not show up on the accessibility bus")
        sys.exit(1)
    window = app[0]
    check(window.getRoleName() == "frame" and window.name == "Sonoflex",
          f"the window is a {window.getRoleName()} named {window.name!r}")
    controls = list(window)
    expected = EXPECTED[language]
    check(len(controls) == len(expected),
          f"{len(controls)} controls, not {len(expected)}: "
          + ", ".join(f"{c.getRoleName()} {c.name!r}" for c in controls))
    for node, (role, name, description, value, children) in zip(controls, expected):
        seen = f"{node.getRoleName()} {node.name!r}"
        check((node.getRoleName(), node.name) == (role, name), f"{seen}, not {role} {name!r}")
        if description is not None:
            check(node.description == description,
                  f"{seen} is described as {node.description!r}, not {description!r}")
        if value is not None:
            check(value_of(node) == value, f"{seen} has the value {value_of(node)}, not {value}")
        # The designed factor fields hold whole numbers; the decimal ones are read by value.
        if role == "spin button" and value == (2, 2, 5):
            text = node.queryText()
            check(text.getText(0, -1) == "2", f"{seen} holds the text {text.getText(0, -1)!r}")
            node.queryEditableText().setTextContents("4")
            check(value_of(node)[0] == 4, f"{seen} is not 4 after the text 4 was set")
        kids = [(c.getRoleName(), c.name) for c in node]
        check(kids == children, f"{seen} holds {kids}, not {children}")
finally:
    process.terminate()
    process.wait(10)

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print(f"The accessibility tree in '{language}' is complete.")
