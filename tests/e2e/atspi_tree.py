#!/usr/bin/python3
"""Writes what a screen reader is told of one program, its accessible tree, as
read from the accessibility bus of the D-Bus session in DBUS_SESSION_BUS_ADDRESS.

Usage: atspi_tree.py PID FILE          writes the tree of the program with process id PID to FILE
       atspi_tree.py --ready FILE      exits 0 once the bus answers
       atspi_tree.py --press PID NAME  presses the program's push button NAME, as a
                                       screen reader's user does, through its Press action

One line per object, depth-first: depth, role, name and states, separated by
tabs, with backslash, tab and newline written as \\\\, \\t and \\n. Exits 2 when
the program (or, to be pressed, its button) is not on the bus (yet), 3 when the
button refuses the press. A role is named after its constant, as
"push button" for ROLE_PUSH_BUTTON: the names the library itself gives roles
differ between its versions ("button" since 2.56)."""
import sys

import pyatspi


ROLE_NAMES = {
    int(value): name[len("ROLE_"):].lower().replace("_", " ")
    for name, value in vars(pyatspi).items()
    if name.startswith("ROLE_") and isinstance(value, int)
}


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def write_tree(node, depth, out):
    states = ",".join(pyatspi.stateToString(state) for state in node.getState().getStates())
    role = ROLE_NAMES.get(int(node.getRole()), "unknown")
    out.write(f"{depth}\t{escaped(role)}\t{escaped(node.name or '')}\t{states}\n")
    for child in node:
        if child is not None:
            write_tree(child, depth + 1, out)


def find_button(node, name):
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
        return node
    for child in node:
        found = find_button(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def press(application, name):
    button = find_button(application, name)
    if button is None:
        return 2
    action = button.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == "Press":
            return 0 if action.doAction(index) else 3
    return 3


def application_of(desktop, pid):
    for application in desktop:
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    if sys.argv[1] == "--ready":
        return 0
    if sys.argv[1] == "--press":
        application = application_of(desktop, int(sys.argv[2]))
        return 2 if application is None else press(application, sys.argv[3])
    application = application_of(desktop, int(sys.argv[1]))
    if application is None:
        return 2
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        write_tree(application, 0, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
