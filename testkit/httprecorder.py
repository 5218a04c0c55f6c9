#!/usr/bin/python3
"""A recording HTTP(S) server for tests: every request goes as one JSON line (time, method, path,
headers, body) to FOLDER/requests.jsonl. FOLDER/answer, read at each request, says how to answer:
"200" (the default) or another status, optionally a body after a space, or "hang" to take the
request and never answer. It prints its port on its first line once it listens on 127.0.0.1."""
import http.server
import json
import os
import ssl
import sys
import threading
import time

folder = sys.argv[1]
certificate = sys.argv[2] if len(sys.argv) > 3 else None
key = sys.argv[3] if len(sys.argv) > 3 else None
lock = threading.Lock()


class Recorder(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go in two writes: without this a delayed ACK holds the body 40 ms.
    disable_nagle_algorithm = True

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {"time": time.time(), "method": self.command, "path": self.path,
                  "headers": {k.lower(): v for k, v in self.headers.items()},
                  "body": body.decode("utf-8", "replace")}
        try:
            with open(os.path.join(folder, "answer")) as f:
                answer = f.read().strip() or "200"
        except FileNotFoundError:
            answer = "200"
        with lock:
            with open(os.path.join(folder, "requests.jsonl"), "a") as f:
                f.write(json.dumps(record) + "\n")
        if answer == "hang":
            time.sleep(3600)
            return
        status, _, text = answer.partition(" ")
        payload = (text or '{"id":"recorded"}').encode()
        self.send_response(int(status))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_POST = do_PUT = do_GET = handle_any

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", int(os.environ.get("RECORDER_PORT", "0"))), Recorder)
server.daemon_threads = True
if certificate:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
