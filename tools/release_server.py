#!/usr/bin/env python3
"""Loopback HTTPS server standing in for the release service in tests. Never
reaches beyond 127.0.0.1.

    release_server.py <state folder>

At start it makes a throw-away certificate authority and a certificate for
"localhost" signed by it (openssl), unless the folder already has them, then
listens on 127.0.0.1 at a port the system picks and writes that port to
<state>/port. Tests add <state>/ca.der to the Wine prefix's trusted roots.

Every request reads <state>/routes.json afresh, so a test changes the
answers by rewriting that file. Its keys are request targets (path and
query, exactly as sent); each value may hold:
    status        the status code (200)
    location      a Location header
    body_file     the body's bytes come from this file ("" when absent)
    length        "exact" (the default), "none" (no Content-Length, the body
                  ends when the connection closes) or a number to announce
    cut_after     close the connection after this many body bytes
    chunk         bytes per write (65536)
    delay_ms      pause between writes
    head_delay_ms pause before the response head
    endless       after the body, keep sending one byte every delay_ms
Unknown targets get 404. Every request is appended to <state>/requests.log
as one JSON line {"target": ..., "headers": {...}}.

The server ends when its parent process goes away, when <state>/quit
appears, or after 20 minutes.
"""
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STATE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
LOG_LOCK = threading.Lock()


def make_certificates():
    ca_key, ca_pem = os.path.join(STATE, "ca.key"), os.path.join(STATE, "ca.pem")
    key, pem = os.path.join(STATE, "server.key"), os.path.join(STATE, "server.pem")
    if all(os.path.exists(p) for p in (ca_pem, pem, key, os.path.join(STATE, "ca.der"))):
        return pem, key
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_pem,
                    "-days", "2", "-subj", "/CN=Velmora Test Root",
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    csr = os.path.join(STATE, "server.csr")
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                    "-subj", "/CN=localhost"], **quiet)
    ext = os.path.join(STATE, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
                    "-out", pem, "-days", "2", "-extfile", ext], **quiet)
    der = os.path.join(STATE, "ca.der")
    subprocess.run(["openssl", "x509", "-in", ca_pem, "-outform", "der", "-out", der + ".tmp"], **quiet)
    os.replace(der + ".tmp", der)
    return pem, key


def load_routes():
    try:
        with open(os.path.join(STATE, "routes.json"), "rb") as f:
            return json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError):
        return {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        with LOG_LOCK, open(os.path.join(STATE, "requests.log"), "a") as f:
            f.write(json.dumps({"target": self.path, "headers": {k: v for k, v in self.headers.items()}}) + "\n")
        route = load_routes().get(self.path)
        try:
            if route is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                return
            self.answer(route)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    def answer(self, route):
        body = b""
        if route.get("body_file"):
            with open(route["body_file"], "rb") as f:
                body = f.read()
        delay = route.get("delay_ms", 0) / 1000.0
        time.sleep(route.get("head_delay_ms", 0) / 1000.0)
        self.send_response(route.get("status", 200))
        if "location" in route:
            self.send_header("Location", route["location"])
        length = route.get("length", "exact")
        if length == "exact":
            self.send_header("Content-Length", str(len(body)))
        elif length != "none":
            self.send_header("Content-Length", str(int(length)))
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        if "cut_after" in route:
            body = body[:int(route["cut_after"])]
        chunk = max(1, int(route.get("chunk", 65536)))
        for start in range(0, len(body), chunk):
            self.wfile.write(body[start:start + chunk])
            self.wfile.flush()
            if delay:
                time.sleep(delay)
        while route.get("endless"):
            self.wfile.write(b"x")
            self.wfile.flush()
            time.sleep(max(delay, 0.05))


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, context):
        super().__init__(address, Handler)
        self.context = context

    # The handshake runs in the request's own thread, so a client that never
    # completes it holds up nobody else.
    def process_request_thread(self, request, client_address):
        try:
            request.settimeout(30)
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            try:
                request.close()
            except OSError:
                pass
            return
        super().process_request_thread(request, client_address)


def watch(parent):
    started = time.time()
    quit_file = os.path.join(STATE, "quit")
    while True:
        if os.getppid() != parent or os.path.exists(quit_file) or time.time() - started > 1200:
            os._exit(0)
        time.sleep(0.3)


def main():
    os.makedirs(STATE, exist_ok=True)
    pem, key = make_certificates()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(pem, key)
    server = Server(("127.0.0.1", 0), context)
    threading.Thread(target=watch, args=(os.getppid(),), daemon=True).start()
    port_file = os.path.join(STATE, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
