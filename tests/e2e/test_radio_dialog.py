"""The Internet Radio dialog of the real program, driven by real keys against
a loopback community directory: Ctrl+R opens it, a search finds a station
whose address is an M3U wrapping a PLS wrapping the live stream, Enter plays
it and the stream is heard in the sink; Ctrl+D then finds it already stored
once it was added from the dialog."""
import http.server
import os
import subprocess
import tempfile
import threading
import time

from velmora_e2e import SinkRecorder, Velmora, check, probe, sound_span, wait_for


def make_tone(folder):
    path = os.path.join(folder, "tone.mp3")
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "wave=sine", "freq=440", "volume=0.5",
                    "num-buffers=130", "samplesperbuffer=1024", "!", "audio/x-raw,rate=44100,channels=2", "!",
                    "lamemp3enc", "target=bitrate", "bitrate=128", "cbr=true", "!", "filesink",
                    "location=" + path], check=True)
    with open(path, "rb") as f:
        return f.read()


class Directory(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, tone):
        self.tone = tone
        self.paths = []
        self.stop = threading.Event()
        super().__init__(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d" % self.server_address[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, body, kind="text/plain"):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        s = self.server
        s.paths.append(self.path)
        path = self.path.split("?", 1)[0]
        try:
            if path == "/json/countries":
                self.answer('[{"name":"Testland"}]', "application/json")
            elif path == "/json/stations/search":
                self.answer('[{"name":"Loopback Jazz","url_resolved":"%s/station.m3u","country":"Testland",'
                            '"bitrate":128}]' % s.base, "application/json")
            elif path == "/station.m3u":
                self.answer("#EXTM3U\r\n#EXTINF:-1,Wrapper\r\n%s/station.pls\r\n" % s.base, "audio/x-mpegurl")
            elif path == "/station.pls":
                self.answer("[playlist]\nFile1=%s/live\nTitle1=Live\n" % s.base, "audio/x-scpls")
            elif path == "/live":
                # A live station: no length, the tone again and again.
                self.send_response(200)
                self.send_header("Content-Type", "audio/mpeg")
                self.end_headers()
                while not s.stop.is_set():
                    self.wfile.write(s.tone)
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            pass


def window_titled(title):
    code, out = probe("windows")
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) >= 4 and parts[3] == title and parts[2] == "#32770":
            return parts[0]
    return None


def main():
    folder = tempfile.mkdtemp(prefix="velmora-radio-")
    directory = Directory(make_tone(folder))
    threading.Thread(target=directory.serve_forever, daemon=True).start()
    recorder = None
    try:
        with Velmora() as app:
            app.start(env={"VELMORA_ENDPOINT_RADIO_DIRECTORY": directory.base})
            app.wait_window()
            app.keys("ctrl+r")
            wait_for(lambda: window_titled("Internet Radio"), 15, what="the Internet Radio dialog")
            # From the favourites to the tabs, the Search tab, its source box
            # and the search field.
            subprocess.run(["xdotool", "key", "--delay", "100", "shift+Tab", "Right", "Tab", "Tab"], check=True)
            subprocess.run(["xdotool", "type", "--delay", "30", "jazz"], check=True)
            recorder = SinkRecorder()
            subprocess.run(["xdotool", "key", "Return"], check=True)
            app.wait_spoken("Found 1 stations", 20)
            subprocess.run(["xdotool", "key", "Return"], check=True)

            def heard():
                samples = recorder.samples()
                span = sound_span(samples, 3000)
                return span and span[1] - span[0] > 44100
            wait_for(heard, 30, what="the resolved stream in the sink")
            check(any(p.startswith("/json/stations/search?limit=100&hidebroken=true&name=jazz")
                      for p in directory.paths), "search request: %r" % directory.paths)
            for p in ("/station.m3u", "/station.pls", "/live"):
                check(p in directory.paths, "%s not fetched: %r" % (p, directory.paths))

            # Add to Favorites (Alt+F), then the dialog closed: Ctrl+D knows it.
            subprocess.run(["xdotool", "key", "alt+f"], check=True)
            app.wait_spoken("Added to favorites", 10)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            wait_for(lambda: not window_titled("Internet Radio"), 10, what="the dialog to close")
            app.keys("ctrl+d")
            app.wait_spoken("Stream already in favorites", 10)
            code = app.close()
            check(code == 0, "exit code %r" % code)
    finally:
        if recorder:
            recorder.stop()
        directory.stop.set()
        directory.shutdown()
    print("ok")


if __name__ == "__main__":
    main()
