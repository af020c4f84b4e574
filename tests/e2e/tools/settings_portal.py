#!/usr/bin/python3
"""A desktop settings portal on the session bus that publishes only the colour scheme.

Usage: settings_portal.py [--silent | --old] SCHEME
  SCHEME     the starting org.freedesktop.appearance color-scheme (0, 1 or 2)
  --silent   never answer a read (a portal that hangs)
  --old      a portal from before ReadOne: only Read, which wraps the value once more
Prints "ready" once it owns its name. Each line read from standard input is a new scheme,
published with SettingChanged. Ends when standard input closes or it is killed.
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"
KEY = "color-scheme"
XML = f"""
<node>
  <interface name="{INTERFACE}">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{{sa{{sv}}}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


def main():
    silent = "--silent" in sys.argv
    old = "--old" in sys.argv
    state = {"scheme": int(sys.argv[-1]), "held": []}
    loop = GLib.MainLoop()
    interface = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]

    def call(connection, sender, path, interface_name, method, parameters, invocation):
        if silent:
            state["held"].append(invocation)  # kept, so the caller waits for its time-out
            return
        scheme = GLib.Variant("u", state["scheme"])
        if method == "ReadAll":
            invocation.return_value(GLib.Variant("(a{sa{sv}})", ({NAMESPACE: {KEY: scheme}},)))
            return
        namespace, key = parameters.unpack()
        if old and method == "ReadOne":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod",
                                         "No such method ReadOne")
        elif (namespace, key) != (NAMESPACE, KEY):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "Requested setting not found")
        elif method == "Read":  # the older method wraps the value once more
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", scheme),)))
        else:
            invocation.return_value(GLib.Variant("(v)", (scheme,)))

    def get_property(connection, sender, path, interface_name, name):
        return GLib.Variant("u", 1 if old else 2)

    def acquired(connection, name):
        state["connection"] = connection
        print("ready", flush=True)

    def bus_ready(connection, name):
        connection.register_object(PATH, interface, call, get_property, None)

    def line(channel, condition):
        text = channel.readline()
        if not text:
            loop.quit()
            return False
        state["scheme"] = int(text)
        state["connection"].emit_signal(
            None, PATH, INTERFACE, "SettingChanged",
            GLib.Variant("(ssv)", (NAMESPACE, KEY, GLib.Variant("u", state["scheme"]))))
        state["connection"].flush_sync(None)
        print(f"published {state['scheme']}", flush=True)
        return True

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus_ready, acquired,
                     lambda connection, name: loop.quit())
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, line)
    loop.run()


if __name__ == "__main__":
    main()
