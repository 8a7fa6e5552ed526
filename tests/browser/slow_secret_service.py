#!/usr/bin/python3
"""A Secret Service (org.freedesktop.secrets) that answers late, for the sign-in tests.

Runs inside a private D-Bus session and starts the test program once it owns the name:
    dbus-run-session -- /usr/bin/python3 slow_secret_service.py -- PROGRAM [ARGS...]
It keeps its items in memory, speaks the "plain" session algorithm only, and delays the answers that
carry the store's work (searching, creating and deleting items) by a settable time. The test sets that
time, and whether writes fail, through org.velto.SlowSecrets.Control at /org/velto/control.
"""
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.secrets"
ROOT = "/org/freedesktop/secrets"
COLLECTION = ROOT + "/collection/login"
SERVICE_IFACE = "org.freedesktop.Secret.Service"
COLLECTION_IFACE = "org.freedesktop.Secret.Collection"
ITEM_IFACE = "org.freedesktop.Secret.Item"
SESSION_IFACE = "org.freedesktop.Secret.Session"
PROPS_IFACE = "org.freedesktop.DBus.Properties"
CONTROL_IFACE = "org.velto.SlowSecrets.Control"


class Settings:
    delay_ms = 3000
    fail_writes = False
    answered = 0  # requests answered so far, for the test to follow


def later(reply, *args):
    """Answers after the configured delay."""

    def answer():
        Settings.answered += 1
        reply(*args)
        return False

    GLib.timeout_add(Settings.delay_ms, answer)


class Properties(dbus.service.Object):
    iface = ""

    def props(self):
        return {}

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[name]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props() if interface in ("", self.iface) else {}

    @dbus.service.method(PROPS_IFACE, in_signature="ssv")
    def Set(self, interface, name, value):
        pass


class Item(Properties):
    iface = ITEM_IFACE

    def __init__(self, store, path, label, attributes, secret):
        super().__init__(store.bus, path)
        self.store, self.path = store, path
        self.label, self.attributes, self.secret = label, attributes, secret

    def props(self):
        return {
            "Locked": dbus.Boolean(False),
            "Attributes": dbus.Dictionary(self.attributes, signature="ss"),
            "Label": dbus.String(self.label),
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        }

    def secret_struct(self, session):
        return dbus.Struct(
            (dbus.ObjectPath(session), dbus.ByteArray(b""), dbus.ByteArray(self.secret), "text/plain"),
            signature="oayays")

    @dbus.service.method(ITEM_IFACE, out_signature="o", async_callbacks=("reply", "error"))
    def Delete(self, reply, error):
        self.store.remove(self)
        later(reply, dbus.ObjectPath("/"))

    @dbus.service.method(ITEM_IFACE, in_signature="o", out_signature="(oayays)")
    def GetSecret(self, session):
        return self.secret_struct(session)

    @dbus.service.method(ITEM_IFACE, in_signature="(oayays)")
    def SetSecret(self, secret):
        self.secret = bytes(secret[2])


class Collection(Properties):
    iface = COLLECTION_IFACE
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, store):
        super().__init__(store.bus, COLLECTION)
        # Clients reach the default collection through its alias path as well.
        self.add_to_connection(store.bus, ROOT + "/aliases/default")
        self.store = store

    def props(self):
        return {
            "Items": dbus.Array([dbus.ObjectPath(i.path) for i in self.store.items], signature="o"),
            "Label": dbus.String("Login"),
            "Locked": dbus.Boolean(False),
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        }

    @dbus.service.method(COLLECTION_IFACE, in_signature="a{ss}", out_signature="ao")
    def SearchItems(self, attributes):
        return [dbus.ObjectPath(i.path) for i in self.store.matching(attributes)]

    @dbus.service.method(COLLECTION_IFACE, in_signature="a{sv}(oayays)b", out_signature="oo",
                         async_callbacks=("reply", "error"))
    def CreateItem(self, properties, secret, replace, reply, error):
        if Settings.fail_writes:
            def fail():
                Settings.answered += 1
                error(dbus.exceptions.DBusException("the keyring refused the write",
                                                    name="org.freedesktop.DBus.Error.Failed"))
                return False

            GLib.timeout_add(Settings.delay_ms, fail)
            return
        label = str(properties.get(ITEM_IFACE + ".Label", ""))
        attributes = {str(k): str(v) for k, v in properties.get(ITEM_IFACE + ".Attributes", {}).items()}
        item = self.store.create(label, attributes, bytes(secret[2]), bool(replace))
        later(reply, dbus.ObjectPath(item.path), dbus.ObjectPath("/"))

    @dbus.service.method(COLLECTION_IFACE, out_signature="o")
    def Delete(self):
        return dbus.ObjectPath("/")


class Session(dbus.service.Object):
    @dbus.service.method(SESSION_IFACE)
    def Close(self):
        self.remove_from_connection()


class Service(Properties):
    iface = SERVICE_IFACE

    def __init__(self, bus):
        self.bus = bus
        super().__init__(bus, ROOT)
        self.items = []
        self.serial = 0
        self.collection = Collection(self)
        self.sessions = []

    def props(self):
        return {"Collections": dbus.Array([dbus.ObjectPath(COLLECTION)], signature="o")}

    def matching(self, attributes):
        return [i for i in self.items if all(i.attributes.get(k) == v for k, v in attributes.items())]

    def create(self, label, attributes, secret, replace):
        if replace:
            for old in self.matching(attributes):
                if old.attributes == attributes:
                    old.label, old.secret = label, secret
                    return old
        self.serial += 1
        item = Item(self, "%s/%d" % (COLLECTION, self.serial), label, attributes, secret)
        self.items.append(item)
        return item

    def remove(self, item):
        if item in self.items:
            self.items.remove(item)
            item.remove_from_connection()

    @dbus.service.method(SERVICE_IFACE, in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, argument):
        if algorithm != "plain":
            raise dbus.exceptions.DBusException("only plain", name="org.freedesktop.DBus.Error.NotSupported")
        path = "%s/session/%d" % (ROOT, len(self.sessions) + 1)
        self.sessions.append(Session(self.bus, path))
        return dbus.String("", variant_level=1), dbus.ObjectPath(path)

    @dbus.service.method(SERVICE_IFACE, in_signature="a{ss}", out_signature="aoao",
                         async_callbacks=("reply", "error"))
    def SearchItems(self, attributes, reply, error):
        found = [dbus.ObjectPath(i.path) for i in self.matching(attributes)]
        later(reply, dbus.Array(found, signature="o"), dbus.Array([], signature="o"))

    @dbus.service.method(SERVICE_IFACE, in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        return dbus.Array(objects, signature="o"), dbus.ObjectPath("/")

    @dbus.service.method(SERVICE_IFACE, in_signature="ao", out_signature="aoo")
    def Lock(self, objects):
        return dbus.Array([], signature="o"), dbus.ObjectPath("/")

    @dbus.service.method(SERVICE_IFACE, in_signature="aoo", out_signature="a{o(oayays)}")
    def GetSecrets(self, items, session):
        result = dbus.Dictionary({}, signature="o(oayays)")
        for item in self.items:
            if item.path in items:
                result[dbus.ObjectPath(item.path)] = item.secret_struct(session)
        return result

    @dbus.service.method(SERVICE_IFACE, in_signature="s", out_signature="o")
    def ReadAlias(self, name):
        return dbus.ObjectPath(COLLECTION if name in ("default", "login") else "/")

    @dbus.service.method(SERVICE_IFACE, in_signature="so")
    def SetAlias(self, name, collection):
        pass

    @dbus.service.method(SERVICE_IFACE, in_signature="a{sv}s", out_signature="oo")
    def CreateCollection(self, properties, alias):
        return dbus.ObjectPath(COLLECTION), dbus.ObjectPath("/")


class Control(dbus.service.Object):
    @dbus.service.method(CONTROL_IFACE, in_signature="ib")
    def Configure(self, delay_ms, fail_writes):
        Settings.delay_ms, Settings.fail_writes = int(delay_ms), bool(fail_writes)

    @dbus.service.method(CONTROL_IFACE, out_signature="i")
    def Answered(self):
        return Settings.answered


def main():
    if "--" not in sys.argv:
        sys.exit("usage: slow_secret_service.py -- PROGRAM [ARGS...]")
    command = sys.argv[sys.argv.index("--") + 1:]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    Service(bus)
    Control(bus, "/org/velto/control")
    loop = GLib.MainLoop()
    child = subprocess.Popen(command)

    def poll():
        if child.poll() is None:
            return True
        loop.quit()
        return False

    GLib.timeout_add(100, poll)
    loop.run()
    del name
    rc = child.returncode
    sys.exit(rc if rc >= 0 else 128 - rc)


if __name__ == "__main__":
    main()
