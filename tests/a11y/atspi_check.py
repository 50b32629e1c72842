#!/usr/bin/env python3
"""What a screen reader finds in the running game, read over AT-SPI: the names and roles of the
controls, the knight's square as the news tells it after he walks, and the game's news as events.

Run by run.sh inside its own D-Bus session and X server. Arguments: the game, its folder."""
import re
import subprocess
import sys
import time

import pyatspi
from atspi_tree import application, pump, walk

game, folder = sys.argv[1], sys.argv[2]


def on_event(event):
    try:
        if event.type.startswith("object:text-changed"):
            if event.source.name == "Story log":
                changes.append((event.type.split(":")[-1], event.detail1, str(event.any_data)))
            return
        if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            news.append(event.source.name)
    except Exception:
        pass


news = []  # the name of each notification as it is shown: what a screen reader speaks
changes = []  # what the log says changed in its text: (insert or delete, offset, text)
pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing",
                                       "object:text-changed")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def find(app, name, role=None):
    for node, _ in walk(app):
        if node.name == name and (role is None or node.getRole() == role):
            return node
    return None


proc = subprocess.Popen([game], cwd=folder, env=dict(__import__("os").environ,
                                                        QUILLMOOR_TEST_SCRIPT="start"))
try:
    app, the_map = None, None
    for _ in range(300):
        pump(0.1)
        app = application()
        the_map = app and find(app, "Map")
        if the_map is not None:
            break
    if the_map is None:
        desktop = pyatspi.Registry.getDesktop(0)
        fail("no control named Map in the game's tree; applications: " +
             str([desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]) +
             (str([(n.name, n.getRoleName(), d) for n, d in walk(app)]) if app else ""))
    pump(1.0)

    # Names and roles.
    if the_map.getRole() != pyatspi.ROLE_CANVAS:
        fail("the map's role is " + the_map.getRoleName())
    main = find(app, "Quillmoor", pyatspi.ROLE_FRAME)
    if main is None:
        fail("no window named Quillmoor with a window's role: " +
             str([(n.name, n.getRoleName()) for n, d in walk(app) if d == 1]))
    if find(app, "Story log", pyatspi.ROLE_TEXT) is None:
        fail("no text named Story log")
    labels = [n.name for n, _ in walk(main) if n.getRole() == pyatspi.ROLE_LABEL]
    if labels.count("empty inventory place") != 11 or "Steel Sword" not in labels:
        fail("the inventory's labels read " + str(labels))

    # The map is only named (a screen reader says it before the opening text; the title said how
    # to play); where the knight is comes as news, the start's first.
    if the_map.name != "Map" or the_map.description:
        fail("the map is %r, described as %r" % (the_map.name, the_map.description))
    if not news or "Knight at column 10, row 9, facing down. Above: " not in news[0]:
        fail("the start told: %s" % news[:1])

    # A shortest walk over Room1.dat to the square below the door, then Up against it.
    rows = [[int(v) for v in line.strip().split(".")]
            for line in open(folder + "/Room1.dat", encoding="latin-1") if line.strip()][:15]
    def open_square(c, r):
        return 1 <= c <= 20 and 1 <= r <= 14 and (2 <= rows[r - 1][c - 1] <= 9 or
                                                   rows[r - 1][c - 1] in (31, 41, 42, 43, 44, 45))
    keys = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, -1), "Down": (0, 1)}
    def route(fr, to):
        came, queue = {fr: None}, [fr]
        while queue:
            here = queue.pop(0)
            if here == to:
                path = []
                while came[here]:
                    key, here = came[here]
                    path.insert(0, key)
                return path
            for key, (dx, dy) in keys.items():
                there = (here[0] + dx, here[1] + dy)
                if there not in came and open_square(*there):
                    came[there] = (key, here)
                    queue.append(there)
        fail("no way from %s to %s" % (fr, to))

    at = [10, 9]
    def where():
        for text in news:
            m = re.search(r"[Cc]olumn (\d+), row (\d+)", text)
            if m:
                at[:] = [int(m.group(1)), int(m.group(2))]
            m = re.match(r"(Column|Row) (\d+)\.", text)
            if m:
                at[0 if m.group(1) == "Column" else 1] = int(m.group(2))
        return tuple(at)

    def press(key, until):
        subprocess.run(["xdotool", "keydown", key], check=True)
        for _ in range(100):
            pump(0.05)
            if until():
                break
        subprocess.run(["xdotool", "keyup", key], check=True)
        pump(0.3)

    goal = (14, 4)
    for _ in range(60):
        here = where()
        if here == goal:
            break
        step = route(here, goal)[0]
        press(step, lambda: where() != here)
    if where() != goal:
        fail("the knight did not reach the door; the news said %s" % news)
    said = news[-1]
    if not said.startswith(("At column 14, row 4. Above: a door.", "Above: a door.")):
        fail("the walk's last square was told as " + said)

    # The story so far was told as the game began.
    if not news or not news[0]:
        fail("nothing was told at the start")

    # Held against the locked door, the knight's message goes into the log on every tick; it is
    # told once, in the log's own words.
    log = find(app, "Story log", pyatspi.ROLE_TEXT).queryText()
    before, grown = len(news), log.characterCount
    changes.clear()
    subprocess.run(["xdotool", "keydown", "Up"], check=True)
    pump(2.0)
    subprocess.run(["xdotool", "keyup", "Up"], check=True)
    pump(0.5)
    added = log.getText(grown, log.characterCount)
    told = news[before:]
    if len(told) != 1 or not told[0] or told[0] not in added or len(added) < 2 * len(told[0]):
        fail("the log grew by %r while leaning on the door, and the reader was told %s"
             % (added, told))
    # The log reports its one running text, grown only by real insertions at its end: none of the
    # widget's own cuts shows as a line break or as a change.
    if "\n" in log.getText(0, -1):
        fail("the log's text has line breaks: %r" % log.getText(0, -1))
    if [c for c in changes if c[0] != "insert"] or "".join(c[2] for c in changes) != added or \
            [c[1] for c in changes] != [grown + sum(len(d[2]) for d in changes[:i])
                                        for i in range(len(changes))]:
        fail("the log's changes while it grew by %r: %s" % (added, changes))
    print("ok: names and roles; the walk's end told; the door's message told once")
finally:
    proc.terminate()
    proc.wait(10)
