#!/usr/bin/python3
"""The real console under a virtual display, driven as a screen reader drives it (the accessibility
bus), while another program deletes or changes the rows a form shows or holds the database locked.
A form acts only on the row the operator sees, or says that it is gone; the console never dies.

Run by CTest once per case (test_e2e.ConsoleOnTheBus.<case>):
    /usr/bin/python3 ConsoleOnTheBusTest.py <bin folder> <case>
Each case runs in a session bus and an accessibility bus of its own (their sockets in a runtime folder
of its own), so that cases side by side never reach each other's console.
It needs Xvfb, the accessibility bus (at-spi2-core) and pyatspi, which scripts/deps installs.
"""
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

def own_buses():
    """Runs this case again inside a session bus of its own, with a runtime folder of its own for the
    accessibility bus's socket (which otherwise lies in one place for every case of the user)."""
    runtime = tempfile.mkdtemp(prefix="kuv-bus-runtime-")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, KUV_OWN_BUSES="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("AT_SPI_BUS_ADDRESS", None)
    try:
        return subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv, env=env).returncode
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__" and "KUV_OWN_BUSES" not in os.environ:
    sys.exit(own_buses())

import pyatspi  # noqa: E402 (only inside the buses of its own)
from gi.repository import Atspi, GLib  # noqa: E402

# What the console says of a row that another program took away or changed, and of a database that
# another program holds (the language table's Dutch texts).
ROW_GONE = "Een ander programma heeft dit intussen verwijderd"
ROW_CHANGED = "Een ander programma heeft dit intussen gewijzigd"
DATABASE_IN_USE = "De database is in gebruik door een ander programma"
# How long anything the console does may take before a step counts as failed; a step waits for its
# condition and returns as soon as it holds.
PATIENCE = 90.0


class Failure(Exception):
    pass


def faketime_library():
    import glob
    found = glob.glob("/usr/lib/*-linux-gnu/faketime/libfaketimeMT.so.1")
    if not found:
        raise Failure("libfaketime is missing (the faketime package)")
    return found[0]


def wait_for(what, condition, timeout=PATIENCE):
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
            if value:
                return value
        except (GLib.GError, RuntimeError, LookupError):
            # the tree changes while it is read: read it again
            pass
        if time.monotonic() > end:
            raise Failure("gave up waiting for " + what)
        time.sleep(0.1)


def states(node):
    return {s.value_nick for s in node.getState().getStates()}


def walk(node, depth=0):
    yield node
    if depth < 16:
        for child in node:
            if child is not None:
                yield from walk(child, depth + 1)


def find_in(root, role, name=None, showing=True, contains=None):
    for node in walk(root):
        if node.getRoleName() != role:
            continue
        if name is not None and node.name != name:
            continue
        if contains is not None and contains not in node.name:
            continue
        if showing and "showing" not in states(node):
            continue
        return node
    return None


class Console:
    """One console process on a private site, and what a screen reader does to it."""

    def __init__(self, bin_folder):
        self.root = tempfile.mkdtemp(prefix="kuv-bus-")
        self.env = dict(os.environ)
        for folder in ("config", "kuv/data", "kuv-demo/data", "runtime", "home", "bin"):
            os.makedirs(os.path.join(self.root, folder))
        os.chmod(os.path.join(self.root, "runtime"), 0o700)
        open(os.path.join(self.root, "config/kuv.ini"), "w").close()
        self.env.update(
            KUV_CONFIG=os.path.join(self.root, "config/kuv.ini"),
            KUV_ALIAS_KUV=os.path.join(self.root, "kuv/data"),
            KUV_ALIAS_KUV_DEMO=os.path.join(self.root, "kuv-demo/data"),
            XDG_RUNTIME_DIR=os.path.join(self.root, "runtime"),
            HOME=os.path.join(self.root, "home"),
        )
        # The programs' own folder, so that what they write beside themselves is this test's.
        for program in ("kuv", "kuvmeld"):
            os.symlink(os.path.join(bin_folder, program), os.path.join(self.root, "bin", program))
        self.database = os.path.join(self.root, "kuv/data/kuv.sqlite")
        self.display = None
        self.xvfb = None
        self.process = None
        self.app = None

    # --- the site -----------------------------------------------------------------------------
    def make_database(self):
        made = subprocess.run([os.path.join(self.root, "bin/kuvmeld"), "CHECKDB"], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if made.returncode != 0:
            raise Failure("the engine made no database: " + made.stdout.decode(errors="replace"))

    def sql(self, statement, args=()):
        """Another program's change (an sqlite3 shell), committed at once."""
        with sqlite3.connect(self.database, timeout=30) as other:
            rows = other.execute(statement, args).fetchall()
        return rows

    def hold_lock(self):
        """Another program in the middle of a long write: the database stays locked until released."""
        holder = sqlite3.connect(self.database, timeout=30, isolation_level=None)
        holder.execute("BEGIN EXCLUSIVE")
        return holder

    # --- the program ----------------------------------------------------------------------------
    def start(self, pace=1):
        """pace > 1: the console's clock runs that many times faster (libfaketime), so that its wait for
        a database another program holds passes without the test waiting it out."""
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        env = dict(self.env, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if pace != 1:
            # The monotonic clock stays real: the bus's and the toolkit's time-outs run on it, and a
            # console whose bus calls time out at once never shows itself to a screen reader.
            env.update(LD_PRELOAD=faketime_library(), FAKETIME="+0 x%d" % pace, FAKETIME_DONT_RESET="1",
                       FAKETIME_DONT_FAKE_MONOTONIC="1")
        self.output = open(os.path.join(self.root, "console.out"), "w")
        self.process = subprocess.Popen([os.path.join(self.root, "bin/kuv")], env=env, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        pid = self.process.pid
        self.app = wait_for("the console on the bus", lambda: next(
            (a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.get_process_id() == pid), None))

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    def screenshot(self, name):
        """What the screen showed, kept beside the world for whoever reads the failure."""
        if self.display and self.xvfb and self.xvfb.poll() is None and shutil.which("import"):
            subprocess.run(["import", "-window", "root", os.path.join(self.root, name)],
                           env=dict(self.env, DISPLAY=self.display), timeout=30)

    def said(self):
        with open(os.path.join(self.root, "console.out"), errors="replace") as f:
            return f.read()

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)

    # --- what a screen reader does ------------------------------------------------------------
    def find(self, role, name=None, within=None, showing=True, contains=None):
        root = within if within is not None else self.app
        return wait_for("%s %r" % (role, name or contains),
                        lambda: self.check_alive() and find_in(root, role, name, showing, contains))

    def check_alive(self):
        if not self.alive():
            raise Failure("the console died (exit %s); it said:\n%s" % (self.process.returncode, self.said()))
        return True

    def window(self, name):
        return self.find("dialog", name)

    @staticmethod
    def act(node, names=("press", "click", "Press", "toggle", "Toggle")):
        """The node's action. One that opens a modal window answers only when that window closes,
        so the answer is not waited for."""
        actions = node.queryAction()
        chosen = 0
        for i in range(actions.nActions):
            if actions.getName(i) in names:
                chosen = i
                break
        Atspi.set_timeout(1500, 15000)
        try:
            actions.doAction(chosen)
        except GLib.GError:
            pass
        finally:
            Atspi.set_timeout(25000, 15000)

    @staticmethod
    def type_into(node, text):
        node.queryEditableText().setTextContents(text)

    def type_keys(self, node, text, timeout=PATIENCE):
        """Types into a field as a person does: a click in it, everything in it selected, the keys."""
        self.click(node)
        wait_for("the field focused", lambda: "focused" in states(node), timeout)
        self.key("ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=dict(self.env, DISPLAY=self.display),
                       check=True, timeout=20)

    def focus(self, node):
        node.queryComponent().grabFocus()

    def key(self, name):
        """A key as the keyboard gives it, to the window that has the focus."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], env=dict(self.env, DISPLAY=self.display),
                       check=True, timeout=20)

    def choose(self, list_node, item_name):
        """Selects an item of a list or a combo box's list, by the item's own toggle."""
        item = wait_for("item %r" % item_name, lambda: find_in(list_node, "list item", item_name, showing=False))
        self.act(item, names=("Toggle", "toggle", "select"))

    def choose_in_combo(self, combo, item_name):
        """Walks a combo box with the arrow keys, as a keyboard user does, until it shows the item."""
        self.focus(combo)
        wait_for("the combo box focused", lambda: "focused" in states(combo))
        for key in ["Home"] + ["Down"] * 50:
            if combo.name == item_name:
                return
            self.key(key)
            time.sleep(0.05)
        wait_for("%r chosen" % item_name, lambda: combo.name == item_name)

    def click(self, node):
        """A click of the mouse in the middle of what the node shows."""
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                        "click", "1"], env=dict(self.env, DISPLAY=self.display), check=True, timeout=20)

    def choose_in_list(self, list_node, item_name):
        """Clicks the item of a list, as a person with a mouse does."""
        item = wait_for("item %r" % item_name, lambda: find_in(list_node, "list item", item_name))
        self.click(item)
        # A view's items are made anew at each look: the state is read from a fresh one.
        wait_for("%r current" % item_name,
                 lambda: "selected" in states(find_in(list_node, "list item", item_name)))

    def message(self, contains):
        """A message box that says the text; its OK closes it."""
        box = wait_for("a message saying %r" % contains, lambda: self.check_alive() and next(
            (w for w in self.app if w is not None and "showing" in states(w) and find_in(w, "label", contains=contains)),
            None))
        self.act(find_in(box, "push button", "OK"))
        return box

    def no_message(self, contains):
        return not any(w is not None and "showing" in states(w) and find_in(w, "label", contains=contains)
                       for w in self.app)

    # --- the road to a form -------------------------------------------------------------------
    def first_administrator(self):
        self.act(self.find("push button", "Ja"))
        first = self.window("Eerste beheerder")
        self.type_into(self.find("text", "Operatornaam", first), "Beheer")
        self.type_into(self.find("password text", "Nieuw wachtwoord", first), "Geheim1")
        self.type_into(self.find("password text", "Herhaal wachtwoord", first), "Geheim1")
        self.act(self.find("push button", "OK", first))
        self.find("frame", "Beheer - KUV-bedien")

    def open_menu(self, item):
        self.act(self.find("menu item", item, showing=False))


# --- the site of every case: two locations, the first with three alarms --------------------------

def seed(console):
    console.sql("insert into Lokatie(Lokatiecode, Naam) values (1, 'Gemaal'), (2, 'Kelder')")
    for code, text in ((1, "Pomp"), (2, "Water"), (3, "Deur")):
        console.sql("insert into Alarm(Lokatiecode, Alarmcode, Omschrijving, DisableDuration, DisableActive, "
                    "ServicegroepNummer) values (1, ?, ?, 5, 0, 1)", (code, text))
    console.sql("insert into Alarm(Lokatiecode, Alarmcode, Omschrijving, DisableDuration, DisableActive, "
                "ServicegroepNummer) values (2, 1, 'Brand', 5, 0, 1)")


def alarms(console):
    return console.sql("select Lokatiecode, Alarmcode, Omschrijving, coalesce(DisableActive, 0) from Alarm "
                       "order by Lokatiecode, Alarmcode")


def locations_form_on_water(console):
    """The locations form, showing the middle alarm "Water" of "Gemaal"."""
    console.open_menu("Lokaties en alarmen")
    form = console.window("Lokaties en alarmen")
    combo = console.find("combo box", contains="0002", within=form)
    console.choose_in_combo(combo, "Gemaal 0001")
    wait_for("Gemaal shown", lambda: find_in(form, "list item", "Pomp"))
    descriptions = console.find("list", "Alarmen: Omschrijving", form)
    console.choose_in_list(descriptions, "Water")
    wait_for("Water shown", lambda: console.find("text", "Alarm: Omschrijving", form).queryText()
             .getText(0, -1) == "Water")
    return form


def operator_pause():
    """A person reads before pressing: the form's timers tick meanwhile (they re-read every second),
    as they do in front of an operator. Nothing to wait for: the pause itself is the case."""
    time.sleep(1.5)


def text_of(node):
    return node.queryText().getText(0, -1)


def expect(what, got, wanted):
    if got != wanted:
        raise Failure("%s: got %r, wanted %r" % (what, got, wanted))


# --- the cases ---------------------------------------------------------------------------------

NEIGHBOURS = [(1, 1, "Pomp", 0), (1, 3, "Deur", 0), (2, 1, "Brand", 0)]


def typed_or_told(console, field, text, told):
    """The operator types into the field and leaves it; the form may have told him first (its timer
    re-reads what it shows), and then its message stands in the way. Either way he is told."""
    try:
        console.type_keys(field, text, timeout=20)
        console.key("Tab")
    except Failure:
        if console.no_message(told):
            raise
    console.message(told)


def case_description_of_a_deleted_alarm(console):
    """Another program deletes the shown alarm; the operator types a new description and leaves the
    field: no neighbour is renamed, the operator is told."""
    form = locations_form_on_water(console)
    console.sql("delete from Alarm where Lokatiecode = 1 and Alarmcode = 2")
    typed_or_told(console, console.find("text", "Alarm: Omschrijving", form), "Nieuw", ROW_GONE)
    expect("the alarms", alarms(console), NEIGHBOURS)
    console.check_alive()


def case_delete_of_a_deleted_alarm(console):
    """Another program deletes the shown alarm; the operator presses the alarm's "Verwijderen": no
    neighbour is deleted."""
    form = locations_form_on_water(console)
    console.sql("delete from Alarm where Lokatiecode = 1 and Alarmcode = 2")
    alarm_buttons = console.find("list", "Alarmen: Code", form).parent
    console.click(console.find("push button", "Verwijderen", alarm_buttons))
    # The question first ("Verwijderen ?"), when the form still asks it; then the refusal.
    wait_for("the question or the refusal", lambda: console.check_alive() and (
        not console.no_message(ROW_GONE) or not console.no_message("Verwijderen ?")))
    if console.no_message(ROW_GONE):
        console.message("Verwijderen ?")
    console.message(ROW_GONE)
    expect("the alarms", alarms(console), NEIGHBOURS)
    console.check_alive()


def case_disable_of_a_deleted_alarm(console):
    """Another program deletes the shown alarm; the operator presses "Uitschakelen": no neighbour is
    disabled."""
    form = locations_form_on_water(console)
    console.sql("delete from Alarm where Lokatiecode = 1 and Alarmcode = 2")
    operator_pause()
    console.click(console.find("push button", "Uitschakelen", form))
    console.message(ROW_GONE)
    expect("the alarms", alarms(console), NEIGHBOURS)
    console.check_alive()


def case_description_of_a_changed_alarm(console):
    """Another program (a second console) renames the shown alarm while the operator types a new
    description: the operator's rename is refused rather than written over it unseen, and nothing else
    changes."""
    form = locations_form_on_water(console)
    field = console.find("text", "Alarm: Omschrijving", form)
    console.type_keys(field, "Nieuw")
    console.sql("update Alarm set Omschrijving = 'Hoog water' where Lokatiecode = 1 and Alarmcode = 2")
    operator_pause()
    console.key("Tab")
    console.message(ROW_CHANGED)
    expect("the alarms", alarms(console),
           [(1, 1, "Pomp", 0), (1, 2, "Hoog water", 0), (1, 3, "Deur", 0), (2, 1, "Brand", 0)])
    console.check_alive()


def case_name_of_a_deleted_location(console):
    """A second console deletes the shown location; the operator edits its name and presses Tab: the
    console says it is gone and runs on."""
    form = locations_form_on_water(console)
    console.sql("delete from Alarm where Lokatiecode = 1")
    console.sql("delete from Lokatie where Lokatiecode = 1")
    typed_or_told(console, console.find("text", "Lokatie: Naam", form), "Nieuw gemaal", ROW_GONE)
    expect("the locations", console.sql("select Lokatiecode, Naam from Lokatie order by 1"),
           [(2, "Kelder"), (9999, console.sql("select Naam from Lokatie where Lokatiecode = 9999")[0][0])])
    console.check_alive()


def case_name_while_the_database_is_locked(console):
    """Another program holds the database past the console's wait while the operator edits a
    location's name: the console says so and runs on; once the lock goes, the same edit is stored."""
    form = locations_form_on_water(console)
    holder = console.hold_lock()
    try:
        field = console.find("text", "Lokatie: Naam", form)
        console.type_keys(field, "Nieuw gemaal")
        console.key("Tab")
        console.message(DATABASE_IN_USE)
        console.check_alive()
    finally:
        holder.rollback()
        holder.close()
    # Whatever else the refused step said about the lock is answered; the console then works again.
    answer_all(console, DATABASE_IN_USE)
    expect("the name under the lock", console.sql("select Naam from Lokatie where Lokatiecode = 1"), [("Gemaal",)])
    field = console.find("text", "Lokatie: Naam", form)
    console.type_keys(field, "Nieuw gemaal")
    console.key("Tab")
    wait_for("the name stored", lambda: console.sql("select Naam from Lokatie where Lokatiecode = 1") ==
             [("Nieuw gemaal",)])
    expect("the alarms", alarms(console), [(1, 1, "Pomp", 0), (1, 2, "Water", 0)] + NEIGHBOURS[1:])


def case_new_alarm_abandoned_by_escape(console):
    """"Nieuw" alarm, then Escape until the form is left (a warning on the way answered OK): no
    half-stored alarm is left, and the form can be left at all."""
    form = locations_form_on_water(console)
    alarm_buttons = console.find("list", "Alarmen: Code", form).parent
    console.click(console.find("push button", "Nieuw", alarm_buttons))
    wait_for("the new alarm's code focused", lambda: "focused" in states(console.find("text", "Alarm: Code", form)))
    leave_by_escape(console, "Lokaties en alarmen")
    expect("the alarms", alarms(console), [(1, 1, "Pomp", 0), (1, 2, "Water", 0)] + NEIGHBOURS[1:])
    console.check_alive()


def leave_by_escape(console, form_name, tries=4):
    """Escape, as a keyboard user leaves a form; a message on the way is answered with its OK."""
    for _ in range(tries):
        console.key("Escape")
        time.sleep(0.5)
        console.check_alive()
        for window in list(console.app):
            if window is not None and "showing" in states(window) and window.name != form_name:
                ok = find_in(window, "push button", "OK")
                if ok is not None and find_in(window, "label") is not None and window.getRoleName() == "alert":
                    console.act(ok)
        if find_in(console.app, "dialog", form_name) is None:
            return
    raise Failure("the form %r cannot be left with Escape" % form_name)


def seed_status(console):
    """The engine's status lines of the three alarms of "Gemaal", each with its running call-out."""
    today = time.strftime("%Y-%m-%d")
    for code, volgnummer in ((1, 41), (2, 42), (3, 43)):
        console.sql("insert into statalrm(AlarmVolgNr, StatMeld, StatTekst, Locatie, Alarm, StatRec, StatAlarm, "
                    "Datum, Tijd) values (?, 1, 'Oproep', 1, ?, 1, 1, ?, '10:00:00.000')", (volgnummer, code, today))
        console.sql("insert into Statopr(Lokatiecode, Alarmcode, AlarmVolgNummer, OproepState) values (1, ?, ?, 3)",
                    (code, volgnummer))


def call_states(console):
    return console.sql("select Alarmcode, OproepState from Statopr order by Alarmcode")


def disable_dialog_on_water(console):
    """The status list's disable dialog of the middle alarm "Water", opened by a right click."""
    seed_status(console)
    console.act(console.find("push button", "Alarmstatus"))
    status = console.window("Alarmstatus")
    line = console.find("frame", within=status, contains="Water")
    box = line.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 3), str(box.y + box.height // 2),
                    "click", "3"], env=dict(console.env, DISPLAY=console.display), check=True, timeout=20)
    dialog = console.window("Alarm tijdelijk uitschakelen")
    console.find("push button", "Uitschakelen", dialog)
    return dialog


def expect_nothing_disabled(console):
    expect("the alarms", [a for a in alarms(console) if a[3] != 0], [])
    expect("the call-outs of the other alarms", [c for c in call_states(console) if c[0] != 2], [(1, 3), (3, 3)])


def case_disable_dialog_on_a_deleted_alarm(console):
    """The status list's disable dialog of "Water"; another program deletes that alarm; "Uitschakelen":
    no other alarm is disabled and no other call-out stopped, the operator is told."""
    dialog = disable_dialog_on_water(console)
    console.sql("delete from Alarm where Lokatiecode = 1 and Alarmcode = 2")
    operator_pause()
    console.click(console.find("push button", "Uitschakelen", dialog))
    console.message(ROW_GONE)
    expect_nothing_disabled(console)
    console.check_alive()


def case_disable_dialog_on_a_deleted_location(console):
    """As above, with the alarm's location deleted (and its alarms): no alarm of another location is
    disabled."""
    dialog = disable_dialog_on_water(console)
    console.sql("delete from Alarm where Lokatiecode = 1")
    console.sql("delete from Lokatie where Lokatiecode = 1")
    operator_pause()
    console.click(console.find("push button", "Uitschakelen", dialog))
    console.message(ROW_GONE)
    expect("the alarms", alarms(console), [(2, 1, "Brand", 0)])
    console.check_alive()


def case_disable_dialog_while_the_database_is_locked(console):
    """Another program holds the database while the operator presses "Uitschakelen": told, alive,
    nothing half stored; once the lock goes, the same press disables "Water" and stops its call-out."""
    dialog = disable_dialog_on_water(console)
    holder = console.hold_lock()
    try:
        console.click(console.find("push button", "Uitschakelen", dialog))
        console.message(DATABASE_IN_USE)
        console.check_alive()
    finally:
        holder.rollback()
        holder.close()
    answer_all(console, DATABASE_IN_USE)
    expect_nothing_disabled(console)
    expect("the call-out of Water", [c for c in call_states(console) if c[0] == 2], [(2, 3)])
    console.click(console.find("push button", "Uitschakelen", dialog))
    wait_for("Water disabled", lambda: [a for a in alarms(console) if a[3] != 0] == [(1, 2, "Water", 1)])
    expect("the call-outs", call_states(console), [(1, 3), (2, 255), (3, 3)])


def answer_all(console, contains):
    """Answers every message that still says the text (a refused step may have said it more than once)."""
    wait_for("the messages answered", lambda: _answer_one(console, contains), timeout=PATIENCE)


def _answer_one(console, contains):
    if console.no_message(contains):
        return True
    console.message(contains)
    return False


# --- the service groups form: servicemen Jan, Piet and Klaas ------------------------------------

def seed_servicemen(console):
    console.sql("insert into Servgrp(ServiceGroepNummer, Naam) values (1, 'Storing'), (2, 'Brand')")
    console.sql("insert into Servman(ServicemanNummer, Naam) values (1, 'Jan'), (2, 'Piet'), (3, 'Klaas')")


def servicemen(console):
    return console.sql("select ServicemanNummer, Naam from Servman order by 1")


def groups_form_on_piet(console):
    seed_servicemen(console)
    console.open_menu("Servicegroepen en servicemensen")
    form = console.window("Servicegroepen en servicemensen")
    console.choose_in_list(console.find("list", "Servicemensen: Naam", form), "Piet")
    wait_for("Piet shown", lambda: text_of(console.find("text", "Servicemedewerker: Naam", form)) == "Piet")
    return form


def case_serviceman_deleted_by_another_console(console):
    """A second console deletes the shown serviceman; the operator renames him: told, nobody else renamed."""
    form = groups_form_on_piet(console)
    console.sql("delete from Servman where ServicemanNummer = 2")
    operator_pause()
    typed_or_told(console, console.find("text", "Servicemedewerker: Naam", form), "Pieter", ROW_GONE)
    expect("the servicemen", servicemen(console), [(1, "Jan"), (3, "Klaas")])
    console.check_alive()


def case_serviceman_renamed_by_another_console(console):
    """Two consoles rename one serviceman: the second rename is refused, not written over the first unseen."""
    form = groups_form_on_piet(console)
    console.sql("update Servman set Naam = 'Petrus' where ServicemanNummer = 2")
    operator_pause()
    console.type_keys(console.find("text", "Servicemedewerker: Naam", form), "Pieter")
    console.key("Tab")
    console.message(ROW_CHANGED)
    expect("the servicemen", servicemen(console), [(1, "Jan"), (2, "Petrus"), (3, "Klaas")])
    console.check_alive()


def case_group_name_while_the_database_is_locked(console):
    """Another program holds the database while the operator renames a group: told, alive, and the change
    is not lost silently: once the lock goes, the same rename is stored."""
    form = groups_form_on_piet(console)
    name = console.find("text", "Groep: Naam", form)
    before = console.sql("select ServiceGroepNummer, Naam from Servgrp order by 1")
    shown = text_of(name)
    holder = console.hold_lock()
    try:
        console.type_keys(name, "Wacht")
        console.key("Tab")
        console.message(DATABASE_IN_USE)
        console.check_alive()
    finally:
        holder.rollback()
        holder.close()
    answer_all(console, DATABASE_IN_USE)
    expect("the groups under the lock", console.sql("select ServiceGroepNummer, Naam from Servgrp order by 1"), before)
    console.type_keys(console.find("text", "Groep: Naam", form), "Wacht")
    console.key("Tab")
    wanted = [(n, "Wacht" if g == shown else g) for n, g in before]
    wait_for("the group renamed", lambda: console.sql("select ServiceGroepNummer, Naam from Servgrp order by 1") ==
             wanted)


def case_new_group_abandoned_by_escape(console):
    """"Nieuw" group, then Escape until the form is left: no group without a name is left."""
    form = groups_form_on_piet(console)
    before = console.sql("select ServiceGroepNummer, Naam from Servgrp order by 1")
    group_new = console.find("text", "Groep: Naam", form).parent
    console.click(console.find("push button", "Nieuw", group_new))
    operator_pause()
    leave_by_escape(console, "Servicegroepen en servicemensen")
    expect("the groups", console.sql("select ServiceGroepNummer, Naam from Servgrp order by 1"), before)
    console.check_alive()


# --- the outputs form -------------------------------------------------------------------------

def case_new_output_abandoned_by_escape(console):
    """"Nieuw Uitgang", then Escape: the form can be left, and no output without an address is left."""
    console.sql("insert into Local(LocalID, Name) values (1, 'Gemaal')")
    console.sql("insert into Outputs(Address, LocalID, Type, PulseDelay, State) values ('01-A-1', 1, 1, 5, 0)")
    console.open_menu("Uitgangen")
    form = console.window("Lokale interfaces en uitgangen")
    console.click(console.find("push button", "Nieuw Uitgang", form))
    operator_pause()
    leave_by_escape(console, "Lokale interfaces en uitgangen")
    expect("the outputs", console.sql("select LocalID, Address from Outputs order by 1, 2"), [(1, "01-A-1")])
    console.check_alive()


# --- the e-mail and operators forms --------------------------------------------------------------

def case_mail_profile_while_the_database_is_locked(console):
    """Another program holds the database while the operator changes a profile's subject and stores it
    ("Nieuw" stores the shown profile first): what the form says is what happened: refused and not
    stored; stored once the lock goes."""
    console.sql("insert into mail(Naam, Onderwerp) values ('Profiel 1', 'Oud')")
    console.open_menu("E-mail")
    form = console.window("E-mailprofielen")
    subject = console.find("text", "Onderwerp", form)
    wait_for("the profile shown", lambda: text_of(subject) == "Oud")
    holder = console.hold_lock()
    try:
        console.type_keys(subject, "Nieuw")
        console.click(console.find("push button", "Nieuw", form))
        console.message(DATABASE_IN_USE)
        console.check_alive()
    finally:
        holder.rollback()
        holder.close()
    answer_all(console, DATABASE_IN_USE)
    expect("the profiles under the lock", console.sql("select Naam, Onderwerp from mail"), [("Profiel 1", "Oud")])
    console.click(console.find("push button", "Nieuw", form))
    wait_for("the subject stored", lambda: ("Profiel 1", "Nieuw") in console.sql("select Naam, Onderwerp from mail"))


def case_operator_deleted_by_another_console(console):
    """A second console deletes the operator the operators form shows; the operator changes his rights:
    told, and nobody else's rights change."""
    console.sql("insert into Operator(OperatorNummer, Naam, Bevoegdheden) values (5, 'Kees', 1)")
    console.open_menu("Operators")
    form = console.window("Operators")
    console.choose_in_combo(console.find("combo box", within=form, contains="--"), "Kees")
    before = console.sql("select OperatorNummer, Naam, Bevoegdheden from Operator where OperatorNummer <> 5 order by 1")
    console.sql("delete from Operator where OperatorNummer = 5")
    operator_pause()
    console.click(console.find("check box", "Opties", form))
    console.message(ROW_GONE)
    expect("the other operators", console.sql("select OperatorNummer, Naam, Bevoegdheden from Operator order by 1"), before)
    console.check_alive()


def case_idle_logout_on_a_new_site(console):
    """A new site turns the idle logout on in the operators form: the tick and the minutes are kept."""
    console.open_menu("Operators")
    form = console.window("Operators")
    console.click(console.find("check box", "Automatisch uitloggen na:", form))
    minutes = console.find("spin button", "Automatisch uitloggen na: minuten", form)
    console.type_keys(minutes, "7")
    console.key("Tab")
    leave_by_escape(console, "Operators")
    wait_for("the idle logout stored", lambda: console.sql(
        "select VeldNummer, DataVeldNummeriek from Optie where OptieNummer = 25 order by 1") in ([(1, 1), (2, 7)],
                                                                                                 [(0, 1), (1, 7)]))


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}
# Cases whose console runs on a fast clock.
PACE = {name: 20 for name in CASES if name.endswith("_while_the_database_is_locked")}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print("usage: ConsoleOnTheBusTest.py <bin folder> <case>; cases: " + " ".join(sorted(CASES)))
        return 2
    console = Console(os.path.abspath(sys.argv[1]))
    ok = False
    try:
        console.make_database()
        seed(console)
        console.start(PACE.get(sys.argv[2], 1))
        console.first_administrator()
        CASES[sys.argv[2]](console)
        ok = True
    except Failure as e:
        print("FAILED: %s" % e)
        console.screenshot("failure.png")
        print("--- the console said:\n" + console.said())
    finally:
        console.stop()
        if ok:
            console.cleanup()
        else:
            print("(its world is kept in %s)" % console.root)
    print("%d passed, %d failed" % (1 if ok else 0, 0 if ok else 1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
