#!/usr/bin/python3
# Reads the window's accessibility tree through AT-SPI, as a screen reader does, and checks that
# every control has its name and role in the window's language.
# AccessibleTree.py APP LANGUAGE  (LANGUAGE: ru or en; the environment picks the window's)
import subprocess
import sys
import time

import pyatspi

app_path, language = sys.argv[1], sys.argv[2]

# role, name, description (None: any), value (current, minimum, maximum) or None, children; a
# spin button's value goes on with the text it shows, a text typed into it and the value then.
# Each operation beyond the designed ones has its button and, with a factor, its field named as
# the button is, in a row of its own over play.
EXPECTED = {
    "ru": [
        ("progress bar", "Прогресс", None, (0, 0, 100), []),
        ("push button", "Открыть исходный файл", "Открыть исходный файл (Ctrl+O)", None, []),
        ("status bar", "Исходный файл не открыт", "Состояние", None, []),
        ("push button", "Ускорить звучание в ", None, None, []),
        ("push button", "Сохранить результат", "Сохранить результат (Ctrl+S)", None, []),
        ("push button", "Замедлить звучание в ", None, None, []),
        ("spin button", "Во сколько раз ускорить звучание", None, (2, 2, 5, "2", "4", 4),
         [("push button", "Больше на 1"), ("push button", "Меньше на 1")]),
        ("spin button", "Во сколько раз замедлить звучание", None, (2, 2, 5, "2", "4", 4),
         [("push button", "Больше на 1"), ("push button", "Меньше на 1")]),
        ("label", "Прогресс:", None, None, []),
        ("label", "Состояние:", None, None, []),
        ("label", "раз", None, None, []),
        ("label", "раз", None, None, []),
        ("push button", "Обратить звучание", None, None, []),
        ("push button", "About", None, None, []),
        ("push button", "Скорость", "", None, []),
        ("spin button", "Скорость", "", (1, 0.25, 4, "1,00", "2,5", 2.5), []),
        ("push button", "Темп", "", None, []),
        ("spin button", "Темп", "", (1, 0.25, 4, "1,00", "0,5", 0.5), []),
        ("push button", "Высота тона", "", None, []),
        ("spin button", "Высота тона", "", (0, -12, 12, "0,00", "-3", -3), []),
        ("check box", "Сохранить тембр", "", None, []),
        ("push button", "Прослушать", "Нет звукового сервера или устройства вывода", None, []),
        ("push button", "Отменить", "Отменить (Ctrl+Z)", None, []),
        ("push button", "Вернуть", "Вернуть (Ctrl+Shift+Z, Ctrl+Y)", None, []),
        ("check box", "Повторять", "Повторять прослушиваемое (L)", None, []),
        ("push button", "Остановить команду", "Остановить выполняемую команду, ничего не меняя (Escape)", None, []),
        ("push button", "Недавние файлы", "Открыть один из последних открытых или сохранённых файлов", None, []),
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
        ("spin button", "Speed-up factor", None, (2, 2, 5, "2", "4", 4),
         [("push button", "One more"), ("push button", "One less")]),
        ("spin button", "Slow-down factor", None, (2, 2, 5, "2", "4", 4),
         [("push button", "One more"), ("push button", "One less")]),
        ("label", "Progress:", None, None, []),
        ("label", "Status:", None, None, []),
        ("label", "times", None, None, []),
        ("label", "times", None, None, []),
        ("push button", "Reverse sound", None, None, []),
        ("push button", "About", None, None, []),
        ("push button", "Speed", "", None, []),
        ("spin button", "Speed", "", (1, 0.25, 4, "1.00", "2.5", 2.5), []),
        ("push button", "Tempo", "", None, []),
        ("spin button", "Tempo", "", (1, 0.25, 4, "1.00", "0.5", 0.5), []),
        ("push button", "Pitch", "", None, []),
        ("spin button", "Pitch", "", (0, -12, 12, "0.00", "-3", -3), []),
        ("check box", "Keep the timbre", "", None, []),
        ("push button", "Play", "No sound server or output device", None, []),
        ("push button", "Undo", "Undo (Ctrl+Z)", None, []),
        ("push button", "Redo", "Redo (Ctrl+Shift+Z, Ctrl+Y)", None, []),
        ("check box", "Repeat", "Repeat what plays (L)", None, []),
        ("push button", "Stop command", "Stop the running command, changing nothing (Escape)", None, []),
        ("push button", "Recent files", "Open one of the files opened or saved last", None, []),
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


def find_app(process, timeout=60):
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
            check(value_of(node) == value[:3], f"{seen} has the value {value_of(node)}, not {value[:3]}")
        if role == "spin button":
            shown, typed, after = value[3:]
            text = node.queryText()
            check(text.getText(0, -1) == shown, f"{seen} holds the text {text.getText(0, -1)!r}, not {shown!r}")
            node.queryEditableText().setTextContents(typed)
            check(value_of(node)[0] == after, f"{seen} is {value_of(node)[0]}, not {after}, after the text {typed!r} was set")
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
