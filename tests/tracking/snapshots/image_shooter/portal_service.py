#!/usr/bin/python3
"""Stands for the desktop portal's screenshot service on the test's session bus.

Owns org.freedesktop.portal.Desktop, answers Screenshot with the request's
handle and then emits Response on that request's path, as told by --mode:
  ok      Response 0 with "uri" = --uri
  cancel  Response 1 without results
  silent  no Response at all
  spoof   first a Response from another connection (not the owner) carrying
          --spoof-uri, then the owner's Response 0 with --uri
Every call is printed as one JSON line: {"call": ..., ...}.
"""
import argparse
import json
import os
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"


def emit(text):
    print(json.dumps(text), flush=True)


def send_response(connection, path, code, results):
    message = dbus.lowlevel.SignalMessage(path, "org.freedesktop.portal.Request", "Response")
    message.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"), signature="ua{sv}")
    connection.send_message(message)


class Request(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        emit({"call": "Close", "path": self._object_path})
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, PATH)
        self.bus = bus
        self.args = args

    @dbus.service.method("org.freedesktop.portal.Screenshot", in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Screenshot(self, parent_window, options, sender):
        token = str(options.get("handle_token", ""))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        emit({"call": "Screenshot", "parent_window": str(parent_window), "handle_token": token,
              "interactive": bool(options.get("interactive", True)), "path": path})
        Request(self.bus, path)
        mode = self.args.mode
        if mode == "ok":
            GLib.timeout_add(50, self.respond, path, 0, {"uri": self.args.uri})
        elif mode == "cancel":
            GLib.timeout_add(50, self.respond, path, 1, {})
        elif mode == "spoof":
            other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
            send_response(other, path, 0, {"uri": self.args.spoof_uri})
            other.flush()
            GLib.timeout_add(300, self.respond, path, 0, {"uri": self.args.uri})
        return dbus.ObjectPath(path)

    def respond(self, path, code, results):
        send_response(self.bus, path, code, results)
        emit({"call": "Response", "path": path, "code": code})
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", default="ok")
    parser.add_argument("--uri", default="")
    parser.add_argument("--spoof-uri", default="")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, args)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    emit({"call": "ready"})
    GLib.MainLoop().run()
    del name, portal


if __name__ == "__main__":
    sys.exit(main())
