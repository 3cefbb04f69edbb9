#!/usr/bin/env python3
"""Loopback HTTP server for the URL-stream tests. Never reaches the internet.

Started with a folder of media files; prints one JSON line on stdout:
{"port": P, "hang_port": H, "closed_port": C}

  /file/NAME          the file with Content-Length
  /nolength/NAME      the file without Content-Length (ends by closing)
  /icy/NAME?period=S  endless ICY stream of the file looped, icy-metaint 8192,
                      StreamTitle 'Velmora Test - Song N', N counting up every
                      S seconds (default 2); sent at the file's byte rate after
                      a burst of the first 64 KiB
  /redirect/NAME      302 to /file/NAME
  /html               a web page, not audio
  /missing            404
  /loop               302 to itself, for ever
  /drip               the whole response, headers included, one byte every 0.2 s
  /headers-only       200 and its headers, then nothing
  /slow-body          200, then the body at one byte a second
  /first-seen         JSON: when each path (with its query) was first asked
                      for, and "hang" for the first connection to hang_port,
                      in time.time() seconds; a test measures an open from
                      its own request, not from a process start on a busy
                      machine
  hang_port           accepts connections and never answers
  closed_port         nothing listens there
"""
import json
import os
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
META_INTERVAL = 8192
FIRST_SEEN = {}
FIRST_SEEN_LOCK = threading.Lock()


def note_first_seen(key):
    with FIRST_SEEN_LOCK:
        FIRST_SEEN.setdefault(key, time.time())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def media(self, name):
        path = os.path.join(ROOT, os.path.basename(name))
        if not os.path.isfile(path):
            self.send_error(404)
            return None
        with open(path, "rb") as f:
            return f.read()

    @staticmethod
    def content_type(name):
        return "audio/aac" if name.endswith(".aac") else "audio/mpeg"

    def do_GET(self):
        if self.path == "/first-seen":
            with FIRST_SEEN_LOCK:
                body = json.dumps(FIRST_SEEN).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        note_first_seen(self.path)
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        name = parts[2] if len(parts) > 2 else ""
        try:
            if kind == "file" or kind == "nolength":
                data = self.media(name)
                if data is None:
                    return
                self.send_response(200)
                self.send_header("Content-Type", self.content_type(name))
                if kind == "file":
                    self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            elif kind == "icy":
                self.icy(name, float(query.get("period", ["2"])[0]), self.headers.get("Icy-MetaData") == "1")
            elif kind == "redirect":
                self.send_response(302)
                self.send_header("Location", "/file/" + name)
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "loop":
                self.send_response(302)
                self.send_header("Location", "/loop")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind == "drip":
                response = b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + b"\xff" * 100000
                for byte in response:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(0.2)
            elif kind == "headers-only":
                self.send_response(200)
                self.send_header("Content-Type", "audio/mpeg")
                self.end_headers()
                self.wfile.flush()
                time.sleep(600)
            elif kind == "slow-body":
                self.send_response(200)
                self.send_header("Content-Type", "audio/mpeg")
                self.end_headers()
                for _ in range(600):
                    self.wfile.write(b"\xff")
                    self.wfile.flush()
                    time.sleep(1.0)
            elif kind == "html":
                body = b"<html><body>Not audio</body></html>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def icy(self, name, period, with_meta):
        data = self.media(name)
        if data is None:
            return
        self.send_response(200)
        self.send_header("Content-Type", self.content_type(name))
        self.send_header("icy-name", "Velmora Test Radio")
        self.send_header("icy-br", "128")
        if with_meta:
            self.send_header("icy-metaint", str(META_INTERVAL))
        self.end_headers()
        rate = 128000 / 8
        start = time.time()
        sent = 0
        offset = 0
        last_title = None
        while True:
            n = META_INTERVAL if with_meta else 4096
            chunk = b""
            while len(chunk) < n:
                take = data[offset:offset + n - len(chunk)]
                chunk += take
                offset = (offset + len(take)) % len(data)
            out = chunk
            if with_meta:
                title = "Velmora Test - Song %d" % (1 + int((time.time() - start) / period))
                if title != last_title:
                    text = ("StreamTitle='%s';StreamUrl='';" % title).encode("utf-8")
                    blocks = (len(text) + 15) // 16
                    out += bytes([blocks]) + text.ljust(blocks * 16, b"\0")
                    last_title = title
                else:
                    out += b"\0"
            self.wfile.write(out)
            self.wfile.flush()
            sent += len(chunk)
            # After a burst of 64 KiB, keep to the stream's byte rate.
            ahead = (sent - 65536) / rate - (time.time() - start)
            if ahead > 0:
                time.sleep(ahead)


def hang_forever(listener):
    held = []
    while True:
        conn, _ = listener.accept()
        note_first_seen("hang")
        held.append(conn)  # never answered, never closed


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    hang = socket.socket()
    hang.bind(("127.0.0.1", 0))
    hang.listen(16)
    threading.Thread(target=hang_forever, args=(hang,), daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "hang_port": hang.getsockname()[1],
                      "closed_port": free_port()}), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
