#!/usr/bin/python3
"""Signs in, browses and plays through the accessibility bus alone, as a screen reader or a GUI test tool
does: the real program and the demo provider run as their own processes, and every step finds its control
by role and name in the tree AT-SPI exposes, acts through AT-SPI (text, actions, focus, keys) and reads the
result there too. Run inside scripts/headless-session.sh (a display, a session bus with AT-SPI).

    test_screen_reader.py PROGRAM PROVIDER
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

RETURN_KEYSYM = 0xFF0D
HOME_KEYSYM = 0xFF50
TAB_KEYSYM = 0xFF09
ESCAPE_KEYSYM = 0xFF1B
SPACE_KEYSYM = 0x20
failures = []
passes = []


def log(text):
    print(text, flush=True)


def check(condition, what):
    log(("PASS   : " if condition else "FAIL!  : ") + what)
    (passes if condition else failures).append(what)
    return condition


# What a screen reader is told has the focus, in order: (role, name, showing) of each object announced.
announced = []


def on_focused(event):
    if not event.detail1:
        return
    try:
        announced.append((event.source.getRoleName(), event.source.name, showing(event.source)))
    except Exception:  # gone before it could be asked
        announced.append(("?", "?", False))


def pump(seconds=0.0):
    """Delivers the events that arrived, for `seconds` at least."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(predicate, timeout, step=0.2):
    end = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # the tree changes under the walk while pages switch; look again
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return None
        pump(step)


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def walk(node, depth=0, max_children=400):
    """Every node under `node`, depth first; large lists are not descended into (their rows are read on
    their own)."""
    yield node
    if depth > 40 or node.childCount > max_children:
        return
    for child in children(node):
        if child is not None:
            yield from walk(child, depth + 1, max_children)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(app, role, name=None, visible=True, description=None):
    """A node by its role and name, or by what it is (its description) where its name is what it shows."""
    for node in walk(app):
        try:
            if (node.getRoleName() == role and (name is None or node.name == name)
                    and (description is None or node.description == description)
                    and (not visible or showing(node))):
                return node
        except Exception:
            continue
    return None


CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "text", "password text", "slider",
                 "list", "list item", "combo box", "spin button", "page tab", "table cell", "scroll pane"}


def unnamed_controls(app):
    """The controls on screen a screen reader could only call by their role."""
    found = []
    for node in walk(app, max_children=400):
        try:
            if node.getRoleName() in CONTROL_ROLES and showing(node) and not node.name.strip():
                parent = node.parent
                found.append(f"{node.getRoleName()} in {parent.getRoleName()} {parent.name!r}")
        except Exception:
            continue
    return found


def check_named(app, page):
    missing = unnamed_controls(app)
    check(not missing, f"every control on the {page} has a name" + (f": unnamed {missing}" if missing else ""))


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = names.index("Press") if "Press" in names else 0
    return action.doAction(index)


def set_text(node, value):
    return node.queryEditableText().setTextContents(value)


def key(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def find_application(name, timeout):
    def look():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        return None

    return wait_for(look, timeout)


def start_provider(provider):
    process = subprocess.Popen([provider], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    server = None
    for line in process.stdout:
        found = re.search(r"Server:\s+(\S+)", line)
        if found:
            server = found.group(1)
            break
    return process, server


def main():
    program, provider_binary = sys.argv[1], sys.argv[2]
    home = tempfile.mkdtemp(prefix="velto-a11y-")
    processes = []
    try:
        provider, server = start_provider(provider_binary)
        processes.append(provider)
        if not check(server is not None and server.startswith("http://127.0.0.1:"), "the demo provider serves"):
            return 1
        env = dict(os.environ)
        env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
        )
        app_process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(app_process)
        app = find_application("velto-tv", 30)
        if not check(app is not None, "the program is on the accessibility bus"):
            return 1

        # The display has no window manager to give the window the keyboard: xdotool stands in for it.
        window_title = wait_for(lambda: children(app)[0].name, 20)
        given = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(window_title or "?") + "$",
                                "windowfocus", "--sync"], capture_output=True, timeout=20)
        check(given.returncode == 0, f"the window {window_title!r} gets the keyboard")

        # Sign in.
        fields = wait_for(
            lambda: [find(app, "text", "Server URL"), find(app, "text", "Username"),
                     find(app, "password text", "Password"), find(app, "push button", "LOGIN")],
            30)
        fields = fields or [None] * 4
        if not check(all(f is not None for f in fields), "the login page names its fields and LOGIN"):
            return 1
        host, user, password, login = fields
        check_named(app, "login page")
        set_text(host, server)
        set_text(user, "demo")
        set_text(password, "demo")
        check(text_of(host) == server and text_of(user) == "demo", "the fields take the typed texts")
        press(login)
        movies_tab = wait_for(lambda: find(app, "push button", "Movies"), 90)
        if not check(movies_tab is not None, "signed in: the home page shows Movies"):
            return 1

        check_named(app, "home page")
        live_tile = find(app, "push button", "Live")
        check(live_tile is not None and wait_for(lambda: live_tile.getState().contains(pyatspi.STATE_FOCUSED), 5),
              "signed in, the keyboard is on the Live tile")
        # Space on it opens Live TV with the keyboard on the channel list, not on the idle player beside it.
        key(SPACE_KEYSYM)
        channels = wait_for(lambda: find(app, "list", "Live channels"), 20)
        check(channels is not None and wait_for(lambda: channels.getState().contains(pyatspi.STATE_FOCUSED), 5),
              "Space on the Live tile leaves the keyboard on the channel list")

        # Browse: the movies, whose rows say the records' names.
        press(movies_tab)
        posters = wait_for(lambda: find(app, "list", "Posters"), 30)
        if not check(posters is not None, "the Movies page shows the Posters list"):
            return 1
        rows = wait_for(lambda: [c for c in children(posters)[:12] if c is not None and c.name] or None, 30) or []
        names = [row.name for row in rows]
        check(len(names) >= 6, f"poster rows say their names ({names[:4]}...)")
        check(all(name.strip() and not name.startswith("http") for name in names), "every row's name is a title")
        check_named(app, "movies page")

        # Open the first poster from the keyboard, as a screen reader user does: Tab to the list, Home, Enter.
        in_posters = None
        for _ in range(12):
            key(TAB_KEYSYM)
            # The list itself: its current row says "focused" whether or not the list has the keyboard.
            in_posters = wait_for(lambda: posters.getState().contains(pyatspi.STATE_FOCUSED), 1)
            if in_posters:
                break
        if not check(in_posters is not None, "Tab reaches the Posters list"):
            return 1
        key(HOME_KEYSYM)
        pyatspi.Registry.registerEventListener(on_focused, "object:state-changed:focused")
        pump(0.5)
        announced.clear()
        key(RETURN_KEYSYM)
        play = wait_for(lambda: find(app, "push button", "Play now"), 20)
        if not check(play is not None, "Enter on a poster opens its detail page"):
            return 1
        # The page follows the poster's category in the sidebar's list, which does not have the keyboard: that
        # list must not claim the focus, or a screen reader would follow it there, away from Play now.
        wait_for(lambda: play.getState().contains(pyatspi.STATE_FOCUSED), 5)
        pump(1.0)
        strays = [a for a in announced if a[0] == "list item" or not a[2]]
        check(not strays and announced and announced[-1][:2] == ("push button", "Play now"),
              f"the keyboard's way to Play now is all that is announced as focused ({announced})")
        pyatspi.Registry.deregisterEventListener(on_focused, "object:state-changed:focused")
        title = wait_for(lambda: next((n for n in walk(app) if n.getRoleName() == "label" and showing(n)
                                       and names[0] in (n.name, text_of(n))), None), 10)
        check(title is not None, f"the detail page says the title {names[0]!r}")
        check_named(app, "detail page")

        # Play by the keyboard (Space on the focused PLAY NOW): the player says what plays, and the position
        # it says moves on.
        check(wait_for(lambda: play.getState().contains(pyatspi.STATE_FOCUSED), 5) is not None,
              "the detail page puts the keyboard on Play now")
        key(SPACE_KEYSYM)
        # The movie player's controls: the window whose title label names the movie (the live player's
        # controls, shown on Live TV before, are in the tree too).
        playing_title = wait_for(lambda: find(app, "label", names[0], visible=False, description="Title"), 20)
        controls = playing_title
        while controls is not None and controls.parent is not None and controls.parent.getRoleName() != "application":
            controls = controls.parent
        controls = controls or app
        position = wait_for(lambda: find(controls, "label", description="Position", visible=False), 20)
        seek = wait_for(lambda: find(controls, "slider", "Seek", visible=False), 20)
        if not check(None not in (position, playing_title, seek), "the player's title, position and seek bar"):
            return 1
        check(wait_for(lambda: playing_title.name == names[0], 20) is not None,
              f"the player says the title it plays ({playing_title.name!r})")
        moving = wait_for(lambda: seek.queryValue().currentValue >= 1500 and position.name not in ("", "00:00"), 60)
        check(moving is not None,
              f"the picture plays: position says {position.name!r}, seek bar at {seek.queryValue().currentValue} ms")
        check_named(app, "player page")
        # The player holds the keyboard and says its keys: they are the way to its floating buttons.
        player = wait_for(lambda: next((n for n in walk(app) if n.name == "Video player"
                                        and n.getState().contains(pyatspi.STATE_FOCUSED)), None), 10)
        check(player is not None and "S: subtitles" in (player.description or ""),
              "the player has the keyboard and says its keys")

        # Back from the player by the keyboard: Escape leaves full screen, then the player.
        check(find(app, "push button", "Play now") is None, "the player page covers the detail page")
        key(ESCAPE_KEYSYM)
        time.sleep(0.3)
        key(ESCAPE_KEYSYM)
        back_on = wait_for(lambda: find(app, "push button", "Play now"), 20)
        check(back_on is not None and wait_for(lambda: back_on.getState().contains(pyatspi.STATE_FOCUSED), 5),
              "Escape, twice, leads back to the detail page, with the keyboard on Play now")
        return 1 if failures else 0
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    code = main()
    log(f"{len(passes)} passed, {len(failures)} failed")
    sys.exit(1 if failures or code else 0)
