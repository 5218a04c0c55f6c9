#!/usr/bin/python3
# Announces one UPnP device over SSDP with GSSDP, a real stack, until ended, for the namespace tests:
#   ssdpannounce.py INTERFACE TYPE LOCATION
import sys

import gi

gi.require_version("GSSDP", "1.6")
from gi.repository import GLib, GSSDP  # noqa: E402

interface, kind, location = sys.argv[1:4]
client = GSSDP.Client.new_full(interface, None, 0, GSSDP.UDAVersion.VERSION_1_0)
group = GSSDP.ResourceGroup.new(client)
group.add_resource_simple(kind, "uuid:5bc7e0a2-6b0b-4c1e-9f37-0a4f2e6b1c02::" + kind, location)
group.set_available(True)
GLib.MainLoop().run()
