# What the AT-SPI checks share: turning GLib's loop so that events come in, and finding the game
# and its parts in the accessibility tree.
import time

import pyatspi
from gi.repository import GLib


def pump(seconds, step=0.01):
    """Handles AT-SPI events for `seconds`."""
    end = time.time() + seconds
    ctx = GLib.MainContext.default()
    while time.time() < end:
        while ctx.pending():
            ctx.iteration(False)
        time.sleep(step)


def walk(node, depth=0):
    """Every node below `node`, and `node` itself, each with its depth below it."""
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def application():
    """The game's application node on the desktop, or None while it is not there."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower() == "quillmoor":
            return app
    return None
