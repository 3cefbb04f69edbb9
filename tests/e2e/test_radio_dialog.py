"""The Internet Radio dialog of the real program against a loopback community
directory: the dialog is opened by its command, a search finds a station
whose address is an M3U wrapping a PLS wrapping a live MP3 stream, Enter on
the result plays it and the tone is heard in the null sink. Then, with the
dialog still open after that network action, the main window is closed:
the program ends with 0 and writes its settings file whole."""
import http.server
import os
import subprocess
import tempfile
import threading
import time

from velmora_e2e import (SinkRecorder, Velmora, WINDOW_CLASS, check, command_id, parse_ini, probe, raw_keys,
                         read_text_file, wait_for, window_titled)

RATE = 44100
BITRATE = 128


def make_tone(folder):
    path = os.path.join(folder, "tone.mp3")
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "wave=sine", "freq=440", "volume=0.5",
                    "num-buffers=130", "samplesperbuffer=1024", "!", "audio/x-raw,rate=44100,channels=2", "!",
                    "lamemp3enc", "target=bitrate", "bitrate=%d" % BITRATE, "cbr=true", "!", "filesink",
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

    def live(self):
        # A live station: no length, the tone again and again at about the
        # pace a broadcast arrives (a few seconds ahead at first, as servers
        # fill a new listener's buffer).
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.end_headers()
        chunk = BITRATE * 1000 // 8 // 10
        ahead = 3.0
        start = time.monotonic()
        sent = 0
        data = self.server.tone
        offset = 0
        while not self.server.stop.is_set():
            piece = data[offset:offset + chunk]
            offset = (offset + len(piece)) % len(data)
            self.wfile.write(piece)
            sent += len(piece)
            due = sent * 8 / (BITRATE * 1000) - ahead
            lag = due - (time.monotonic() - start)
            if lag > 0:
                self.server.stop.wait(lag)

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
                self.live()
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError):
            pass


def focus_window_named(title):
    """Gives the keyboard to the X window of that title (the dialog)."""
    def search():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        return ids[-1] if ids else None
    wid = wait_for(search, 15, what="the X window titled %r" % title)
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], capture_output=True)


def loud_seconds(samples, level=3000):
    """The seconds of the recording (in 50 ms blocks) that hold the tone."""
    block = RATE // 20
    return sum(1 for i in range(0, len(samples) - block, block)
               if max(abs(v) for v in samples[i:i + block:8]) > level) / 20.0


def main():
    folder = tempfile.mkdtemp(prefix="velmora-radio-")
    directory = Directory(make_tone(folder))
    threading.Thread(target=directory.serve_forever, daemon=True).start()
    recorder = None
    try:
        with Velmora() as app:
            app.write_ini("[Playback]\nVolume=100\n")
            recorder = SinkRecorder(RATE)
            app.start(env={"VELMORA_ENDPOINT_RADIO_DIRECTORY": directory.base})
            app.wait_window()
            probe("command", WINDOW_CLASS, command_id("IDM_RADIO"))
            wait_for(lambda: window_titled("Internet Radio"), 15, what="the Internet Radio dialog")
            focus_window_named("Internet Radio")
            # From the favourites to the tabs, the Search tab and its search
            # field, the first on the page.
            raw_keys("shift+Tab", "Right", "Tab", delay_ms=100)
            subprocess.run(["xdotool", "type", "--delay", "30", "jazz"], check=True)
            raw_keys("Return")
            app.wait_spoken("Found 1 stations", 20)
            raw_keys("Return")

            wait_for(lambda: "/live" in directory.paths, 30, what="the resolved stream to be opened")
            check(any(p.startswith("/json/stations/search?limit=100&hidebroken=true&name=jazz")
                      for p in directory.paths), "search request: %r" % directory.paths)
            for p in ("/station.m3u", "/station.pls"):
                check(p in directory.paths, "%s not fetched: %r" % (p, directory.paths))
            # The station is heard: a second of the tone in the sink.
            wait_for(lambda: loud_seconds(recorder.samples()) >= 1.0, 30,
                     what="the station's tone in the sink")
            check(window_titled("Internet Radio"), "the dialog closed when the station began to play")

            # The dialog is still open after the play: closing the main window
            # ends the program normally.
            probe("close", WINDOW_CLASS)
            code = app.wait_exit(30)
            check(code == 0, "closed with the radio dialog open, the program ended with %r" % code)
            ini = parse_ini(read_text_file(app.ini_path))
            check(ini.get("Playback", {}).get("Volume") == "100", "the settings file was not written whole: %r" % ini)
    finally:
        if recorder:
            recorder.stop()
        directory.stop.set()
        directory.shutdown()
    print("PASS")


if __name__ == "__main__":
    main()
