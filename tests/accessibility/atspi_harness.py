"""A window as a screen reader meets it: the real program on an X display,
its accessibility tree read over the AT-SPI bus (as Orca reads it), and the
faults a screen-reader user runs into.

Run a script that uses this module on a private session bus under a virtual
X server (run_on_bus does both), with Debian's python3 (pyatspi):

    from atspi_harness import Program, problems
    with Program([path, "--option"]) as program:
        window = program.window()
        for fault in problems(window):
            print(fault)

What counts as a fault:
- a control (button, check box, field, list, table, tab, ...) without a
  name, or with a name that does not tell it apart: no letter in it, the
  control's own value (a list read as "X1"), the name of the group box it
  sits in, or the same name as another control of its role in the window;
- a field (a one-line text, spin box, list box, slider) without a
  labelled-by relation to the label that stands beside it;
- a value a sighted user reads that a screen reader cannot: a label whose
  text is in neither its name nor its description, a leaf (a drawing, a
  view) with neither a name nor a text interface (the blank viewport of a
  text is read through the text), a table cell read as a
  bare number.
"""

import contextlib
import os
import subprocess
import tempfile
import time

import pyatspi

CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button",
    "combo box", "text", "password text", "spin button", "slider",
    "list", "list box", "table", "tree", "tree table", "page tab",
    "page tab list", "dial", "entry",
}
FIELD_ROLES = {"text", "password text", "spin button", "combo box",
               "slider", "entry", "dial"}
# Parts of a control that a screen reader announces with the control.
PART_ROLES = {"scroll bar", "table column header", "table row header",
              "separator", "menu", "popup menu", "window", "tool tip"}
CONTAINER_ROLES = {"panel", "filler", "dialog", "scroll pane",
                   "viewport", "page tab list", "split pane", "layered pane",
                   "section", "grouping", "form", "canvas",
                   "drawing area", "image", "chart", "page tab"}
# Qt gives a splitter's handle and a size grip no role ("unknown"): they
# show nothing to read.


class Program:
    """The program started on the accessibility bus; its application
    object and windows as the registry lists them."""

    def __init__(self, command, environment=None, cwd=None):
        self.command = command
        self.environment = dict(os.environ if environment is None
                                else environment)
        self.environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.environment["QT_ACCESSIBILITY"] = "1"
        self.environment["QT_QPA_PLATFORM"] = "xcb"
        self.cwd = cwd
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(self.command, env=self.environment,
                                        cwd=self.cwd,
                                        stdout=subprocess.DEVNULL)
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return False

    def application(self, seconds=60):
        def found():
            for application in pyatspi.Registry.getDesktop(0):
                if (application is not None
                        and application.get_process_id() == self.process.pid
                        and application.childCount > 0):
                    return application
            return None
        return wait_for(f"{self.command[0]} on the accessibility bus", found,
                        seconds)

    def window(self, name=None, seconds=60):
        """The program's top-level window (with NAME when given), once it
        is shown with its contents."""
        def found():
            if self.process.poll() is not None:
                raise AssertionError(f"{self.command[0]} ended with status "
                                     f"{self.process.returncode}")
            for window in self.application(seconds):
                if window is None or window.childCount == 0:
                    continue
                if not window.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                if name is None or window.name == name:
                    return window
            return None
        return wait_for(f"a window{'' if name is None else ' ' + name} "
                        f"of {self.command[0]}", found, seconds)


@contextlib.contextmanager
def session(command, watched=None):
    """COMMAND started as a Program with settings and a card folder of its
    own (the user's settings and the monitor's segments stay out of the
    check), after WATCHED (a program the monitor is to watch) when given;
    both end with the block."""
    with tempfile.TemporaryDirectory() as home, \
            contextlib.ExitStack() as programs:
        environment = dict(os.environ)
        environment["XDG_CONFIG_HOME"] = os.path.join(home, "config")
        environment.setdefault("MORVIK_VEZ01_MONITOR_DIR",
                               os.path.join(home, "segments"))
        os.makedirs(environment["MORVIK_VEZ01_MONITOR_DIR"], exist_ok=True)
        if watched:
            programs.enter_context(Program([watched], environment))
            time.sleep(2)
        yield programs.enter_context(Program(command, environment))


def wait_for(what, check, seconds=60):
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} after {seconds} s")
        time.sleep(0.2)


def children(node):
    return [child for child in node if child is not None]


def walk(node, ancestors=()):
    """(object, its ancestors) for NODE and every object below it that is
    shown on the screen."""
    yield node, ancestors
    for child in children(node):
        if child.getState().contains(pyatspi.STATE_SHOWING):
            yield from walk(child, ancestors + (node,))


def find(window, name):
    """The shown object of that name in WINDOW."""
    for node, _ in walk(window):
        if node.name.strip() == name:
            return node
    raise AssertionError(f"no object named {name!r} in the window")


def focused(window):
    """The name of the control that has the keyboard focus in WINDOW. Qt
    leaves the focused state on the current cell of a table or list the
    focus has left, so a cell counts only when no control has the focus:
    then its table's or list's name."""
    controls = []
    cells = []
    for node, ancestors in walk(window):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            if node.getRoleName() in ("table cell", "list item") and ancestors:
                cells.append(spoken_name(ancestors[-1]))
            else:
                controls.append(spoken_name(node))
    found = controls or cells
    return found[0] if found else None


def press(window, name):
    """Does the first action (press, toggle) of the control of that name,
    as a screen reader user does."""
    node = find(window, name)
    node.queryAction().doAction(0)


def text_of(node):
    """The text of NODE's text interface, or None when it has none."""
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def shown_text(node):
    """What NODE shows as a screen reader reads it: the text of its text
    interface, or for a drawing (a plot) the summary in its description."""
    shown = text_of(node)
    return shown if shown is not None else node.description


def value_text(node):
    """What the control shows as its value: a field's text, a list box's
    chosen entry."""
    shown = text_of(node)
    if shown:
        return shown.strip()
    if node.getRoleName() == "combo box":
        for child in children(node):
            for entry in children(child):
                if entry.getState().contains(pyatspi.STATE_SELECTED):
                    return entry.name.strip()
    return ""


def relation_targets(node, relation):
    found = []
    for each in node.getRelationSet():
        if each.getRelationType() == relation:
            found += [each.getTarget(i) for i in range(each.getNTargets())]
    return found


def describe(node, ancestors):
    path = " > ".join(f"{a.getRoleName()} {a.name!r}" for a in ancestors[1:])
    return f"{node.getRoleName()} {node.name!r}" + (f" in {path}" if path
                                                    else "")


def area(node):
    """NODE's area on the screen in pixels, 0 when it has none."""
    try:
        extent = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return 0
    return max(extent.width, 0) * max(extent.height, 0)


def is_control(node):
    return node.getRoleName() in CONTROL_ROLES


def spoken_name(node):
    """The name a screen reader announces NODE by. A list box on Linux is
    named after its chosen entry (Qt's choice) and announced by the label
    related to it."""
    if node.getRoleName() == "combo box":
        labels = [target.name.strip() for target in
                  relation_targets(node, pyatspi.RELATION_LABELLED_BY)
                  if target is not None and target.getRoleName() == "label"]
        if labels:
            return " ".join(labels)
    return node.name.strip()


def is_document(node):
    """A text of many lines (a listing, a log), named as a whole and not a
    field beside a label."""
    return node.getRoleName() == "text" and \
        node.getState().contains(pyatspi.STATE_MULTI_LINE)


def name_faults(node, ancestors, names):
    """Why NODE's name does not tell a listener what the control is."""
    name = spoken_name(node)
    if not name:
        return ["has no name"]
    faults = []
    if not any(character.isalpha() for character in name):
        faults.append("is named with no word")
    value = value_text(node)
    if value and name == value and node.getRoleName() in FIELD_ROLES:
        faults.append("is named after its own value")
    panels = {a.name.strip() for a in ancestors
              if a.getRoleName() in ("panel", "filler", "page tab")}
    if node.getRoleName() in FIELD_ROLES | {"list", "table", "tree"} \
            and name in panels:
        faults.append("is named after the group it sits in")
    if names.get((node.getRoleName(), name), 0) > 1:
        faults.append("has the same name as another control of its kind")
    return faults


def heading_faults(table):
    """Rows or columns a screen reader announces by a bare number."""
    try:
        grid = table.queryTable()
    except NotImplementedError:
        return []
    def read(header, description):
        # The heading object a shown header offers, else the description.
        def heading(i):
            shown = header(i)
            return shown.name if shown is not None else description(i)
        return heading
    faults = []
    for what, count, heading in (
            ("row", grid.nRows, read(grid.getRowHeader,
                                     grid.getRowDescription)),
            ("column", grid.nColumns, read(grid.getColumnHeader,
                                           grid.getColumnDescription))):
        bare = [heading(i) for i in range(count)
                if heading(i).strip() and
                not any(c.isalpha() for c in heading(i))]
        if bare:
            faults.append(f"its {what}s are read as bare numbers "
                          f"({', '.join(bare[:3])}, ...)")
    return faults


def problems(window, expect_roles=None):
    """Every fault a screen-reader user meets in WINDOW (see the module's
    text), one line each. EXPECT_ROLES, {role: least count}, names the
    kinds of object the window must expose (its page tabs, say)."""
    nodes = list(walk(window))
    names = {}
    for node, _ in nodes:
        if is_control(node):
            key = (node.getRoleName(), spoken_name(node))
            names[key] = names.get(key, 0) + 1
    faults = []
    for node, ancestors in nodes:
        role = node.getRoleName()
        where = describe(node, ancestors)
        if is_control(node):
            faults += [f"{where}: {fault}"
                       for fault in name_faults(node, ancestors, names)]
        if role in FIELD_ROLES and not is_document(node):
            labels = [target for target in
                      relation_targets(node, pyatspi.RELATION_LABELLED_BY)
                      if target is not None and target.getRoleName() == "label"]
            if not labels:
                faults.append(f"{where}: no label is related to it "
                              "(labelled-by)")
        if role == "label":
            shown = (text_of(node) or "").strip()
            if shown and shown not in node.name and \
                    shown not in node.description:
                faults.append(f"{where}: its text {shown!r} is in neither "
                              "its name nor its description")
        if role in ("table", "tree table"):
            faults += [f"{where}: {fault}" for fault in heading_faults(node)]
        if role == "table cell":
            read = node.name.strip() or (text_of(node) or "").strip()
            if read and not any(character.isalpha() for character in read):
                faults.append(f"{where}: a cell read as a bare number, "
                              "without what it is")
        if (node.childCount == 0 and role in CONTAINER_ROLES
                and not node.name.strip() and text_of(node) is None
                and ancestors
                and not any(text_of(a) is not None for a in ancestors)):
            if area(node) > 64:
                faults.append(f"{where}: shows something a screen reader "
                              "cannot read (no name, no text)")
    present = {}
    for node, _ in nodes:
        present[node.getRoleName()] = present.get(node.getRoleName(), 0) + 1
    for role, least in (expect_roles or {}).items():
        if present.get(role, 0) < least:
            faults.append(f"the window exposes {present.get(role, 0)} "
                          f"{role} objects, not at least {least}")
    return faults


def counts(window):
    """(controls, controls with no name, named controls whose name is not
    meaningful) in WINDOW, as the issue reports them."""
    nodes = list(walk(window))
    names = {}
    for node, _ in nodes:
        if is_control(node):
            key = (node.getRoleName(), spoken_name(node))
            names[key] = names.get(key, 0) + 1
    controls = unnamed = unclear = 0
    for node, ancestors in nodes:
        if not is_control(node):
            continue
        controls += 1
        faults = name_faults(node, ancestors, names)
        if faults == ["has no name"]:
            unnamed += 1
        elif faults:
            unclear += 1
    return controls, unnamed, unclear


def dump(window):
    """The tree as lines, for reading what a window exposes."""
    lines = []
    for node, ancestors in walk(window):
        relations = [pyatspi.relationToString(r.getRelationType())
                     for r in node.getRelationSet()]
        shown = text_of(node)
        lines.append("  " * len(ancestors) + f"{node.getRoleName()} "
                     f"{node.name!r} desc={node.description!r}"
                     + (f" text={shown[:60]!r}" if shown is not None else "")
                     + (f" {relations}" if relations else ""))
    return lines
