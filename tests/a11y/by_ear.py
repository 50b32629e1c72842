#!/usr/bin/env python3
"""A whole winning game played by keyboard and by ear: the player knows the rooms' files but learns
where the knight is only from what the game tells the screen reader, and the news is checked at
each moment (the start, steps, held walks, a refused step, talks, the key, both fights, the
princess).

Run by by_ear.sh inside its own X server (with openbox), D-Bus session and, with --orca LOG, Orca.
Arguments: the game, its folder[, --orca LOG]. Without Orca the news is read as AT-SPI events; with
Orca, the start is made with Orca's own left-click command, and Orca's log is read back afterwards:
what it spoke, and what a listener heard of it (it stops speaking at every key press)."""
import os
import re
import subprocess
import sys
import time

if sys.argv[1] != "--heard":  # the speech log is read after the session and its bus are gone
    import pyatspi

    from atspi_tree import application, pump, walk

if sys.argv[1] == "--heard":
    game, folder = None, None
else:
    game, folder = sys.argv[1], sys.argv[2]
orca_log = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--orca" else None

news = []  # (time, text) of each notification shown
activations = []  # (time, window name)
parents = set()  # the roles of the notifications' parents


def on_event(event):
    try:
        if event.type.startswith("window:activate"):
            activations.append((time.time(), event.source.name))
        elif event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            news.append((time.time(), event.source.name))
            parents.add(event.source.parent.getRole() if event.source.parent else None)
    except Exception:
        pass


if game is not None:
    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing",
                                           "window:activate")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    if game is None:
        sys.exit(1)
    print("news so far:\n  " + "\n  ".join(t for _, t in news), file=sys.stderr)
    app = application()
    if app:
        print("windows: %s" % [(app.getChildAtIndex(i).name, app.getChildAtIndex(i).getRoleName())
                               for i in range(app.childCount)], file=sys.stderr)
    sys.exit(1)


def wait_for(what, until, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        pump(0.02)
        found = until()
        if found:
            return found
    fail("waited %g s for %s" % (seconds, what))


def told_since(mark, pattern=None):
    return [t for _, t in news[mark:] if pattern is None or re.search(pattern, t)]


def key(*args):
    subprocess.run(["xdotool"] + list(args), check=True)


# ---- the rooms as the player knows them, and the knight as the news tells him ----------------

def room(name):
    return [[int(v) for v in line.strip().split(".")]
            for line in open(os.path.join(folder, name), encoding="latin-1") if line.strip()][:15]


world = room("Room1.dat") if folder else None
at = [0, 0]
WALKABLE = set(range(2, 10)) | {31} | set(range(41, 46))


def follow(text):
    """Moves the knight where a news says he is; True if it was a news about his square."""
    m = re.search(r"[Cc]olumn (\d+), row (\d+)", text)
    if m:
        at[:] = [int(m.group(1)), int(m.group(2))]
        return True
    m = re.match(r"(?:You take the key\. )?(Column|Row) (\d+)\.", text)
    if m:
        at[0 if m.group(1) == "Column" else 1] = int(m.group(2))
        return True
    return False


def route(goal, avoid=()):
    def open_square(c, r):
        return 1 <= c <= 20 and 1 <= r <= 14 and world[r - 1][c - 1] in WALKABLE and \
            ((c, r) not in avoid or (c, r) == goal)
    steps = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, -1), "Down": (0, 1)}
    came, queue = {tuple(at): None}, [tuple(at)]
    while queue:
        here = queue.pop(0)
        if here == goal:
            path = []
            while came[here]:
                k, here = came[here]
                path.insert(0, k)
            return path
        for k, (dx, dy) in steps.items():
            there = (here[0] + dx, here[1] + dy)
            if there not in came and open_square(*there):
                came[there] = (k, here)
                queue.append(there)
    fail("no way from %s to %s" % (at, goal))


def hold_run(k, squares, ends_walk=True):
    """One arrow key held for a straight run, let go once the news says he got there; then the
    square he stopped on must be told, after the key is let go."""
    dx, dy = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, -1), "Down": (0, 1)}[k]
    goal = [at[0] + dx * squares, at[1] + dy * squares]
    mark = len(news)
    key("keydown", k)
    seen = [mark]

    def arrived():
        for _, text in news[seen[0]:]:
            follow(text)
        seen[0] = len(news)
        return at == goal
    wait_for("the knight at %s" % goal, arrived)
    key("keyup", k)
    up = time.time()
    steps = told_since(mark, r"^(You take the key\. )?(Column|Row) \d+\.")
    long = [t for t in steps if len(t) > 50]
    if not 1 <= len(steps) <= 1 + squares // 10 + 2 or long:
        fail("a run of %d steps %s was told as %s" % (squares, k, steps))
    if not ends_walk:
        return
    ends = wait_for("the end of the walk told", lambda: [
        (t, s) for t, s in news[mark:] if t >= up and s.startswith(("At column", "Above:"))])
    end = ends[0][1]
    if squares > 1 and not end.startswith("At column %d, row %d. Above: " % tuple(goal)):
        fail("the walk to %s ended with %r" % (goal, end))
    if squares == 1 and not end.startswith("Above: "):
        fail("one step ended with %r" % end)
    if squares > 1:
        listen(told_since(mark))  # a player by ear hears where a long walk ended


def open_ahead(square, k):
    dx, dy = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, -1), "Down": (0, 1)}[k]
    c, r = square[0] + dx, square[1] + dy
    return 1 <= c <= 20 and 1 <= r <= 14 and world[r - 1][c - 1] in WALKABLE


def walk_to(goal, avoid=(), fight_at_end=False):
    """Straight runs that end before something in the way are held (that last step is always
    told); the others are walked a press a square, as a player by ear does."""
    path = route(tuple(goal), avoid)
    while path:
        k, n = path[0], 1
        while n < len(path) and path[n] == k:
            n += 1
        dx, dy = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, -1), "Down": (0, 1)}[k]
        end = (at[0] + dx * n, at[1] + dy * n)
        last = fight_at_end and n == len(path)
        if n == 1 or last or not open_ahead(end, k):
            # A fight lets go of the key itself: that walk's end is no news.
            hold_run(k, n, ends_walk=not last)
        else:
            for _ in range(n):
                hold_run(k, 1)
        path = path[n:]


def tap(k):
    """A press of an arrow key as short as a key press can be: a step, a turn, a refusal, or, most
    often, nothing; whichever it is, something is said."""
    mark = len(news)
    key("key", "--delay", "0", k)
    wait_for("a word after a short press of " + k, lambda: told_since(mark))
    for text in told_since(mark):
        follow(text)


def talk(line, hold=0.3):
    """Space held while he faces the figure above; its line is told once for the press."""
    mark = len(news)
    key("keydown", "space")
    wait_for("the figure's line", lambda: told_since(mark, re.escape(line)))
    pump(hold)
    key("keyup", "space")
    pump(0.3)
    if len(told_since(mark, re.escape(line))) != 1:
        fail("one talk told %s" % told_since(mark))
    listen(told_since(mark))  # a held Space is one press: nothing cuts the line off


def figure_below(code):
    for r in range(1, 14):
        for c in range(1, 21):
            if world[r - 1][c - 1] == code:
                return c, r + 1
    fail("no figure %d in the room" % code)


def face_up():
    mark = len(news)
    key("keydown", "Up")
    wait_for("a refused step up", lambda: told_since(mark, r"^Blocked: "))
    key("keyup", "Up")
    pump(0.3)


# ---- the fights -------------------------------------------------------------------------------

def press_in_fight(keys, expect):
    mark = len(news)
    key("key", *keys)
    told = wait_for(expect, lambda: told_since(mark))
    pump(0.4)
    told = told_since(mark)
    if told[0] != expect:
        fail("the blow was told as %s, not %r first" % (told, expect))
    listen(told)
    return told


def window_health():
    """The fight's numbers as a screen reader reads them with the fight window: its labels' names."""
    found = {}
    for node, _ in walk(application()):
        m = re.match(r"(Monster|Your) health (-?\d+)$", node.name or "")
        if m and node.getRole() == pyatspi.ROLE_LABEL:
            found[m.group(1)] = int(m.group(2))
    if sorted(found) != ["Monster", "Your"]:
        fail("the fight window's labels are named %s" % found)
    return [found["Monster"], found["Your"]]


def fight(who, blows, mark, spell=False):
    name = {"knight": "The monster knight", "serpent": "The sea serpent"}[who]
    # The fight window becomes active, and only then is who attacks told: a screen reader cuts
    # off what it says when a window becomes active.
    attack = wait_for("who attacks", lambda: [(t, s) for t, s in news[mark:]
                                              if s.startswith(name + " attacks!")])[0]
    active = [t for t, n in activations if n == "Fight"]
    if not active or active[-1] > attack[0]:
        fail("%r was told before the fight window became active (%s)" % (attack[1], activations))
    if attack[1] != name + " attacks!":
        fail("a fight's start told %r: its numbers are the window's to say" % attack[1])
    health = window_health()
    listen(told_since(mark))
    if spell:
        key("key", "Tab", "Tab", "Tab")
        told = press_in_fight(["space"], "Monster health %d. Your health %d." %
                              (health[0] - 90, health[1] - 12))
        if told[1:] != ["Gone from the inventory: Magic Rocket Spell"]:
            fail("the spell's blow told %s" % told)
        health = [health[0] - 90, health[1] - 12]
    else:
        key("key", "Tab", "Tab")
    bite = 6 if who == "knight" else 12
    for i in range(blows):
        health = [health[0] - 15, health[1] - bite]
        result = "YOU WIN. " if i == blows - 1 else ""
        told = press_in_fight(["space"], "%sMonster health %d. Your health %d." %
                              ((result,) + tuple(health)))
        if len(told) != 1:
            fail("one blow told %s" % told)
    # Back to the map: the window manager closes the fight window.
    key("key", "alt+F4")
    wait_for("the main window active again",
             lambda: activations and activations[-1][1] == "Quillmoor" and
             activations[-1][0] > attack[0])
    pump(0.3)


# ---- what a listener heard of Orca's speech ------------------------------------------------------

CHARS_PER_SECOND = 14.7  # Orca's default rate, as espeak-ng speaks it


def heard(log):
    """Orca's speech as a listener hears it: each utterance waits for the one before; at every
    interruption (each key press among them) Orca stops speaking and drops what is queued.
    Returns (text, spoken at, starts, ends, heard whole) for each utterance."""
    events = []
    stamp = r"^(\d+):(\d+):(\d+\.\d+) - "
    for line in open(log, encoding="utf-8", errors="replace"):
        m = re.match(stamp + r"SPEECH OUTPUT: '(.*)'\s*\{", line)
        if m:
            events.append((int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3)),
                           m.group(4)))
            continue
        m = re.match(stamp + r"DEFAULT: Interrupting presentation", line)
        if m:
            events.append((int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3)),
                           None))
    result, busy_until, current = [], 0.0, None
    for t, text in events:
        if text is None:
            # Whatever is still to come is dropped; what is being said stops now.
            for r in result:
                if r[3] > t:
                    r[4] = False
                    r[3] = max(r[2], t) if r[2] < t else r[2]
            busy_until = t
            continue
        start = max(t, busy_until)
        end = start + len(text) / CHARS_PER_SECOND
        result.append([text, t, start, end, True])
        busy_until = end
    return result


def listen(texts):
    """With Orca, a player waits until it has said `texts`, and the window they came with, before
    the next key (Orca writes its log as it likes, so the wait is reckoned from the texts)."""
    if orca_log:
        pump(sum(len(t) + 20 for t in texts) / CHARS_PER_SECOND + 6.0)


def check_fight_starts(said, fights, news_prefix):
    """At each fight's start a listener hears the numbers once, with the window, and who attacks,
    all of it whole, before the first key in the window."""
    starts = {"The monster knight attacks!": (50, 100), "The sea serpent attacks!": (150, 76)}
    if len(fights) != len(starts):
        fail("the fight window was read %d times: %s" % (len(fights), fights))
    for dialog, (attack, numbers) in zip(fights, starts.items()):
        i = said.index(dialog)
        j = next((k for k in range(i + 1, len(said)) if said[k][0].strip() in ("tab", "space")),
                 len(said))
        start = said[i:j]
        told = [r for r in start if attack in r[0]]
        health = [r for r in start if "health" in r[0]]
        if dialog[0].rstrip(".") != "Fight dialog Monster health %d Your health %d" % numbers:
            fail("the fight window was read as %r" % dialog[0])
        if len(health) != 1 or len(told) != 1 or not all(r[4] for r in start):
            fail("a fight's start was heard as %s" % [(r[0], r[4]) for r in start])
        if not told[0][0].startswith(news_prefix):
            fail("who attacks was said as %r" % told[0][0])
        clock = lambda t: "%02d:%02d:%05.2f" % (t // 3600, t % 3600 // 60, t % 60)
        print("%s %s" % (attack, " / ".join("%s %r" % (clock(r[1]), r[0]) for r in start)))


def check_heard(log):
    said = heard(log)
    def find(prefix):
        return [r for r in said if r[0].startswith(prefix)]
    for prefix in ("notification Hurry the princess", "notification The monster knight attacks!",
                   "notification The sea serpent attacks!"):
        if not find(prefix) or not all(r[4] for r in find(prefix)):
            fail("a listener did not hear %r whole: %s" % (prefix, find(prefix)))
    wins = find("notification YOU WIN.")
    if len(wins) != 2 or not all(r[4] for r in wins):
        fail("a listener heard the wins as %s" % wins)
    # Each win is the first thing said after the key's own echo.
    waits = [r[2] - r[1] for r in wins]
    ends = find("notification At column")
    unheard = [r for r in ends if not r[4]]
    if unheard:
        fail("a listener who waits did not hear where a walk ended: %s" % unheard)
    end_waits = [r[2] - r[1] for r in ends]
    titles = find("Quillmoor dialog")
    fights = find("Fight dialog")
    if len(titles) != 1 or len(fights) > 2:
        fail("window names said again: %s %s" % (titles, fights))
    check_fight_starts(said, fights, "notification ")
    lines = [r for r in said if re.match(r"notification (Bridge Operator|Mystic|Princess) : ", r[0])]
    cut = [r for r in lines if not r[4]]
    if cut:
        fail("a listener who waits did not hear a figure's line whole: %s" % cut)
    twice = [a[0] for a, b in zip(said, said[1:]) if a[0] == b[0] and b[1] - a[1] < 1.0 and
             "notification" in a[0] and "Bridge Operator" not in a[0]]
    if twice:
        fail("Orca said twice: %s" % twice)
    steps = [r for r in said if re.match(r"notification (Column|Row) \d+\.", r[0])]
    longest = max(r[3] - r[2] for r in steps) if steps else 0
    print("heard: %d utterances; each win began %.2f-%.2f s after it was told; %d walk ends "
          "began %.1f-%.1f s after; the longest step news lasts %.1f s; %d figures' lines heard "
          "whole" % (len(said), min(waits), max(waits), len(ends), min(end_waits), max(end_waits),
                     longest, len(lines)))


if sys.argv[1] == "--heard":
    news = []
    check_heard(sys.argv[2])
    sys.exit(0)

# ---- the game ---------------------------------------------------------------------------------

env = dict(os.environ)
env.pop("QUILLMOOR_TEST_SCRIPT", None)
proc = subprocess.Popen([game], cwd=folder, env=env)
try:
    def title_place():
        app = application()
        if not app:
            return None
        for node, _ in walk(app):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        return None
    place = wait_for("the title's focus", title_place, 30)
    if place.name != "Background" or "left-click command twice" not in place.description or \
            not place.description.endswith("the arrow keys walk and Space talks."):
        fail("the title's focus is on %r (%r)" % (place.name, place.description))
    # The title must be on screen and active before it can be clicked.
    wait_for("the title active", lambda: [n for _, n in activations if n == "Quillmoor"], 30)
    pump(0.3)
    # Orca's left-click command clicks the middle of the focused control; twice quickly starts.
    if orca_log:
        # As a player does, after Orca has read the title and the focus to him.
        pump(5.0)
        key("key", "--delay", "150", "KP_Divide", "KP_Divide")
    else:
        # The window manager places the window after it is shown: its place must have settled.
        box, last = None, None
        for _ in range(50):
            box = place.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if last and (box.x, box.y) == (last.x, last.y):
                break
            last = box
            pump(0.2)
        print("clicking the title's background at %d, %d" % (box.x + box.width // 2,
                                                             box.y + box.height // 2))
        # Two clicks as a player presses a key twice quickly, the way Orca makes them.
        for _ in range(2):
            pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2,
                                                "b1c")
            pump(0.15)
    opening = wait_for("the opening text", lambda: told_since(0, r"^Hurry the princess"), 15)
    if len(opening) != 1 or not follow(opening[0]) or at != [10, 9]:
        fail("the start told %s" % told_since(0))
    if parents != {pyatspi.ROLE_APPLICATION}:
        fail("the news belongs to %s, not to the application alone" % parents)
    pump(0.5)
    if len(news) != 1:
        fail("the start told more than its one news")
    listen(opening)

    tap("Right")

    # Room 1: the bridge operator twice (each talk is told), the key, the door.
    walk_to(figure_below(28))
    face_up()
    talk("Bridge Operator : You want across the bridge?")
    talk("Bridge Operator : You want across the bridge?")
    world[6][1] = 31  # his square is a bridge now
    walk_to((2, 4))
    if not told_since(0, r"^You take the key\. "):
        fail("taking the key was not told")
    world[3][1] = 2
    door = figure_below(0)
    walk_to(door)
    mark = len(news)
    key("keydown", "Up")
    wait_for("the second room", lambda: told_since(mark, r"^Second room\. Knight at column 19"))
    key("keyup", "Up")
    pump(0.3)
    for text in told_since(mark):
        follow(text)
    if told_since(mark, r"^(At column|Above:)"):
        fail("the door's step was told again at the key's release: %s" % told_since(mark))
    world = room("Room2.dat")

    # Room 2: the monster knight, the mystic, the serpent, the princess.
    walk_to(figure_below(29), avoid={(5, 4)})
    face_up()
    mark = len(news)
    key("keydown", "space")
    wait_for("the monster knight's words", lambda: told_since(mark, "^Monster Knight : "))
    key("keyup", "space")
    fight("knight", 4, mark)
    world[10][1] = 2
    walk_to(figure_below(27), avoid={(5, 4)})
    face_up()
    mark = len(news)
    talk("Mystic : Hey, your the knight!", hold=1.0)
    if told_since(mark, "inventory") != ["New in the inventory: Magic Rocket Spell"]:
        fail("the mystic's gift was told as %s" % told_since(mark))
    mark = len(news)
    walk_to((5, 4), fight_at_end=True)
    fight("serpent", 4, mark, spell=True)
    for r in range(4, 9):
        world[r - 1][1] = 31
    for c, r in [(8, 3), (8, 4), (9, 4), (10, 4), (12, 5), (13, 5), (14, 5)]:
        world[r - 1][c - 1] = 18
    walk_to(figure_below(30))
    face_up()
    talk("Princess : Thank you brave soldier")

    repeats = [(a[1]) for a, b in zip(news, news[1:]) if a[1] == b[1] and b[0] - a[0] < 1.0 and
               not a[1].startswith("Bridge Operator")]
    if repeats:
        fail("told twice in a row: %s" % repeats)
    print("ok: a whole game by ear, %d news" % len(news))
finally:
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
