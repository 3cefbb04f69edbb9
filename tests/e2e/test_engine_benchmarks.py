"""The engine under Wine on real files: opening a two-hour MP3 and seeking to
its middle, and decoding plus stretching a minute of audio. What is checked
is behaviour (the length found, the memory the open takes, that the stretch
runs through); the times are only printed, here and by ./bench.sh, since a
shared machine decides them as much as the program does."""
import os
import re
import shutil
import subprocess
import tempfile

from velmora_e2e import BIN, check, to_windows_path, wine_run

RATE = 44100


def make_fixtures(folder):
    wav = os.path.join(folder, "minute.wav")
    mp3 = os.path.join(folder, "minute.mp3")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", wav, "synth", "60", "sine", "440", "gain", "-6"],
                   check=True)
    # Constant bit rate and no header frame: the copies below then make one
    # valid two-hour stream whose length comes from its size.
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + wav, "!", "wavparse", "!", "audioconvert", "!",
                    "lamemp3enc", "target=bitrate", "bitrate=128", "cbr=true", "!", "filesink", "location=" + mp3],
                   check=True)
    long_mp3 = os.path.join(folder, "two-hours.mp3")
    with open(mp3, "rb") as f:
        minute = f.read()
    with open(long_mp3, "wb") as f:
        for _ in range(120):
            f.write(minute)
    return wav, mp3, long_mp3


def engine(*args):
    r = wine_run([os.path.join(BIN, "engine_play.exe")] + list(args), timeout=120)
    out = r.stdout.decode("utf-8", "replace").strip()
    check(r.returncode == 0, "engine_play %s failed (exit %r): %s" % (args[0], r.returncode, out))
    return dict(re.findall(r"(\w+)=([-\d.]+)", out)), out


def main():
    folder = tempfile.mkdtemp(prefix="velmora-bench-")
    try:
        wav, mp3, long_mp3 = make_fixtures(folder)

        opens = [engine("bench-open", to_windows_path(long_mp3)) for _ in range(3)]
        for _, line in opens:
            print("open and seek, first file of the process: " + line)
        length = float(opens[0][0]["length"])
        check(abs(length - 7200) < 10, "two-hour file reported %.1f s" % length)
        growth = max(float(v["memory"]) for v, _ in opens)
        check(growth < 50, "opening the two-hour MP3 grew memory by %.1f MiB" % growth)
        _, line = engine("bench-open", to_windows_path(long_mp3), to_windows_path(mp3))
        print("open and seek, decoder already started: " + line)

        for path in (wav, mp3):
            runs = [engine("bench-stretch", to_windows_path(path), "100") for _ in range(3)]
            for values, line in runs:
                print("decode and stretch %s: %s" % (os.path.basename(path), line))
                check(float(values.get("speed", 0)) > 0, "%s was not decoded and stretched" % os.path.basename(path))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
