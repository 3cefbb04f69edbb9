"""Recording end to end: R starts and R stops a recording of what plays, in
each of the four formats, into the folder and under the name the template
gives (English and French tokens, a folder with and without a trailing
backslash). Each file is decoded again by Debian's sox and compared with the
tone played: its rate, its length and its pitch; at tempo +100 a 6 s tone
records as about 3 s at its pitch. MP3 chosen without the MP3 add-on shows
the warning box and records a valid WAV."""
import os
import re
import subprocess
import tempfile
import time

from velmora_e2e import Velmora, check, probe, to_windows_path, wait_for, write_sine_wav

ADDONS = ("velmora_mp3.dll", "velmora_ogg.dll")
FRENCH = "{ann\u00e9e}-{mois}-{jour}_{heure}-{minute}-{seconde}"
ENGLISH = "rec {year}{month}{day} {hour}h{min}"


def sox_facts(path):
    """(rate, seconds, rough Hz) of a file as sox decodes it."""
    info = subprocess.run(["sox", "--i", path], capture_output=True, text=True)
    check(info.returncode == 0, "sox cannot read %s: %s" % (path, info.stderr))
    rate = int(re.search(r"Sample Rate\s*:\s*(\d+)", info.stdout).group(1))
    seconds = float(subprocess.run(["sox", "--i", "-D", path], capture_output=True, text=True).stdout)
    stat = subprocess.run(["sox", path, "-n", "remix", "1", "stat"], capture_output=True, text=True).stderr
    hz = int(re.search(r"Rough\s+frequency:\s*(-?\d+)", stat).group(1))
    return rate, seconds, hz


def window_titled(title):
    code, out = probe("windows")
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) >= 4 and parts[3] == title and parts[2] == "#32770":
            return parts[0]
    return None


def record(case, tone, addons=ADDONS, box=None):
    """Plays the tone with the case's settings, presses R, waits, presses R;
    returns the files the recording folder holds afterwards, and the longest
    the recording can have run (from the first R to "Recording stopped")."""
    with Velmora(addons=addons) as app:
        folder = os.path.join(app.folder, "Recordings")
        path = to_windows_path(folder) + ("\\" if case["slash"] else "")
        app.write_ini("[Recording]\nPath=%s\nTemplate=%s\nFormat=%d\nBitrate=192\n[Playback]\nTempo=%d\n"
                      % (path, case["template"], case["format"], case.get("tempo", 0)))
        app.start(to_windows_path(tone))
        app.wait_window()

        def started_or_retry():
            said = app.spoken()
            if "Recording started" in said or window_titled("Velmora"):
                return True
            if said.count("Nothing to record") >= started_or_retry.presses:
                if not started_or_retry.presses:
                    started_or_retry.first = time.time()
                app.keys("r")  # the file was not playing yet
                started_or_retry.presses += 1
            return False
        started_or_retry.presses = 0
        wait_for(started_or_retry, 20, what="the recording to start")
        if box:
            found = wait_for(lambda: window_titled("Velmora"), 20, what="the warning box")
            _, text = probe("texts", found)
            check(box in text.replace("\r", ""), "box text: %r" % text)
            probe("click", found, "OK")
        app.wait_spoken("Recording started", timeout=20)
        started = len(app.spoken())
        wait_for(lambda: os.path.isdir(folder) and os.listdir(folder), 10, what="the recording file")
        time.sleep(case["listen"])
        app.keys("r")
        wait_for(lambda: "Recording stopped" in app.spoken()[started:], 20, what="Recording stopped")
        most = time.time() - started_or_retry.first
        files = sorted(os.listdir(folder))
        app.close()
        return [(name, sox_facts(os.path.join(folder, name))) for name in files], most


def main():
    work = tempfile.mkdtemp(prefix="velmora-rec-")
    tone = os.path.join(work, "tone.wav")
    write_sine_wav(tone, 6.0, 1000.0, 12000)
    # Still playing when the first R comes, however slowly a loaded machine
    # gets there: once the file has ended there is nothing left to record.
    long_tone = os.path.join(work, "long_tone.wav")
    write_sine_wav(long_tone, 20.0, 1000.0, 12000)
    stamp = r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d"
    english = r"rec \d{8} \d\dh\d\d"
    cases = [
        {"format": 0, "ext": "wav", "template": FRENCH, "name": stamp, "slash": False, "listen": 2.0},
        {"format": 1, "ext": "mp3", "template": ENGLISH, "name": english, "slash": True, "listen": 2.0},
        {"format": 2, "ext": "ogg", "template": FRENCH, "name": stamp, "slash": True, "listen": 2.0},
        {"format": 3, "ext": "flac", "template": ENGLISH, "name": english, "slash": False, "listen": 2.0},
    ]
    for case in cases:
        files, most = record(case, long_tone)
        check(len(files) == 1, "%s: files %r" % (case["ext"], files))
        name, (rate, seconds, hz) = files[0]
        check(re.fullmatch(case["name"] + r"\." + case["ext"], name), "%s: name %r" % (case["ext"], name))
        check(rate == 44100, "%s: rate %d" % (name, rate))
        check(1.0 < seconds < most + 0.5, "%s: %.2f s, recorded within %.2f s" % (name, seconds, most))
        check(abs(hz - 1000) < 30, "%s: %d Hz" % (name, hz))

    # Tempo +100: the 6 s tone plays in about 3 s, at its pitch (R comes a
    # moment after the start, so a little less is recorded).
    files, _ = record({"format": 0, "template": "fast", "slash": False, "listen": 4.5, "tempo": 100}, tone)
    check([f[0] for f in files] == ["fast.wav"], "tempo files %r" % files)
    _, (rate, seconds, hz) = files[0]
    check(2.0 < seconds < 3.3, "tempo +100: %.2f s" % seconds)
    check(abs(hz - 1000) < 30, "tempo +100: %d Hz" % hz)

    # MP3 without its add-on: the warning, then a WAV.
    files, _ = record({"format": 1, "template": "fallback", "slash": False, "listen": 1.0}, long_tone,
                      addons=("velmora_ogg.dll",), box="MP3 encoding failed.\nFalling back to WAV format.")
    check([f[0] for f in files] == ["fallback.wav"], "fallback files %r" % files)
    check(files[0][1][1] > 0.5, "fallback length %r" % (files[0][1],))
    print("ok")


if __name__ == "__main__":
    main()
