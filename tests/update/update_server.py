#!/usr/bin/env python3
"""A local HTTP(S) server for the update tests.

Binds 127.0.0.1 on a free port, prints the port on the first line of
standard output, and appends each request line to the log file. What it
answers depends on the path (the query is ignored):

  /status-none          200, the text "status-none"
  /file/NAME            200, the bytes of ROOT/NAME with their Content-Length
  /nolength/NAME        200, the bytes of ROOT/NAME, no Content-Length, then close
  /short/NAME           200, the full Content-Length but only half the bytes, then close
  /stall/N/NAME         200, the full Content-Length, the first N bytes, then nothing
  /status/CODE          that status, a short body
  /redirect/NAME        302 to the address written in ROOT/NAME

With --tls CERT KEY it speaks https only.
"""

import argparse
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def log_request_line(self):
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(self.requestline + "\n")

    def file_bytes(self, name):
        path = os.path.join(self.server.root, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def send_body(self, body, length=None, close=False):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):  # noqa: N802 - the base class's name
        self.log_request_line()
        path = self.path.split("?", 1)[0]
        parts = path.strip("/").split("/")
        try:
            if path == "/status-none":
                body = b"status-none"
                self.send_body(body, len(body))
            elif parts[0] == "file":
                body = self.file_bytes(parts[1])
                self.send_body(body, len(body))
            elif parts[0] == "nolength":
                self.send_body(self.file_bytes(parts[1]), None, close=True)
            elif parts[0] == "short":
                body = self.file_bytes(parts[1])
                self.send_body(body[: len(body) // 2], len(body), close=True)
            elif parts[0] == "stall":
                body = self.file_bytes(parts[2])
                self.send_body(body[: int(parts[1])], len(body))
                end = time.monotonic() + 120
                while time.monotonic() < end:
                    time.sleep(0.1)
                self.close_connection = True
            elif parts[0] == "status":
                code = int(parts[1])
                body = b"no such thing"
                self.send_response(code)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            elif parts[0] == "redirect":
                target = self.file_bytes(parts[1]).decode("utf-8").strip()
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_error(400)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = args.root
    server.log_path = args.log
    server.log_lock = threading.Lock()
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
