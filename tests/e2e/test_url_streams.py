"""URL streams of the audio engine against the loopback server in tools/:
files with and without a length, an endless ICY stream with changing titles,
AAC, a page that is not audio, a server that never answers, a closed port."""
import json
import os
import subprocess
import sys
import tempfile

from velmora_e2e import BIN, WINE, check

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def make_media(folder):
    for name, encoder in (("tone.mp3", ["lamemp3enc", "target=bitrate", "bitrate=128", "cbr=true"]),
                          ("tone.aac", ["avenc_aac", "!", "aacparse", "!", "audio/mpeg,stream-format=adts"])):
        subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "wave=sine", "freq=440", "num-buffers=130",
                        "samplesperbuffer=1024", "!", "audio/x-raw,rate=44100,channels=2", "!"] + encoder +
                       ["!", "filesink", "location=" + os.path.join(folder, name)], check=True)


def probe(url, *args):
    r = subprocess.run([WINE, os.path.join(BIN, "url_probe.exe"), url] + list(args), capture_output=True, timeout=90)
    out = {}
    for line in r.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n"):
        if "\t" in line:
            k, v = line.split("\t", 1)
            out.setdefault(k, []).append(v)
    return {k: (v[0] if k != "meta" else v) for k, v in out.items()}


def main():
    folder = tempfile.mkdtemp(prefix="velmora-url-")
    make_media(folder)
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "test_http_server.py"), folder],
                              stdout=subprocess.PIPE)
    try:
        ports = json.loads(server.stdout.readline())
        base = "http://127.0.0.1:%d" % ports["port"]

        r = probe(base + "/file/tone.mp3", "--seconds", "1")
        check(r.get("error") == "0", "file with length: %r" % r)
        check(abs(float(r["length_seconds"]) - 3.06) < 0.1, "length %r" % r["length_seconds"])
        check("Content-Length: " in r["http"] and r["http"].startswith("HTTP/1.0 200 OK"), "http tags %r" % r["http"])
        check(float(r["rms"]) > 0.3, "the tone is silent: %r" % r)

        r = probe(base + "/nolength/tone.mp3", "--seconds", "1")
        check(r.get("error") == "0" and r["length_seconds"] == "-1", "no length means live: %r" % r)

        r = probe(base + "/redirect/tone.mp3", "--seconds", "10")
        check(r.get("error") == "0" and r["ended"] == "1", "redirect followed to the end: %r" % r)

        r = probe(base + "/file/tone.aac", "--aac", "--seconds", "1")
        check(r.get("error") == "0" and float(r["rms"]) > 0.3, "ADTS AAC: %r" % r)
        check(probe(base + "/file/tone.aac").get("error") == "41", "MP3 opener takes AAC")

        r = probe(base + "/icy/tone.mp3?period=1", "--seconds", "8")
        check(r.get("error") == "0" and r["length_seconds"] == "-1", "ICY stream: %r" % r)
        check(r["icy"] == "HTTP/1.0 200 OK|icy-name: Velmora Test Radio|icy-br: 128|icy-metaint: 8192",
              "icy tags %r" % r["icy"])
        titles = r.get("meta", [])
        check(len(titles) >= 2 and all(t.startswith("StreamTitle='Velmora Test - Song ") for t in titles),
              "changing titles %r in %r" % (titles, r))
        check(float(r["rms"]) > 0.3, "metadata leaked into the audio or silence: %r" % r)

        # Errors, each with its code and within its time-out.
        for url, args, code, most_ms in ((base + "/html", [], "41", 5000),
                                         (base + "/missing", [], "2", 5000),
                                         ("http://127.0.0.1:%d/x" % ports["closed_port"], [], "2", 5000),
                                         ("http://127.0.0.1:%d/x" % ports["hang_port"], ["--timeout", "3000"], "40",
                                          6000)):
            r = probe(url, *args)
            check(r.get("error") == code, "%s: %r" % (url, r))
            check(int(r["elapsed_ms"]) <= most_ms, "%s took %s ms" % (url, r["elapsed_ms"]))
    finally:
        server.kill()
        server.wait()
    print("PASS")


if __name__ == "__main__":
    main()
