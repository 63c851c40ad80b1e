#!/usr/bin/python3
"""A desktop Secret Service that never answers, on the test's session bus.

Owns org.freedesktop.secrets and takes every method call sent to it, whatever
its path and interface (org.freedesktop.Secret.Service, the properties, even
Introspect and Ping), without a reply or an error: a client waits until it
gives up. Exported objects would not do, as their library answers calls it
does not know (a path, a method, a signature) with an error. Each call is
printed as one line "interface.member path".
"""
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.secrets"


def swallow(connection, message):
    if not isinstance(message, dbus.lowlevel.MethodCallMessage):
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
    print("%s.%s %s" % (message.get_interface(), message.get_member(), message.get_path()), flush=True)
    # Handled: no reply and no "unknown method" error goes back.
    return dbus.lowlevel.HANDLER_RESULT_HANDLED


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.add_message_filter(swallow)
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("%s is owned by another connection" % NAME, file=sys.stderr, flush=True)
        return 1
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
