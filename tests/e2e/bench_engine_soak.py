"""Benchmark (bench.sh): the engine plays for a long time under Wine as the
player does, tempo +50 and the whole effect chain on (all but the 3D stage,
which needs Steam Audio), while the null sink's monitor is recorded and
searched for holes. Prints the engine's own underrun
counters, the holes found in what the sink played, and the memory growth.

VELMORA_SOAK_SECONDS sets the length (default 120 s); the goal is an hour
without a hole:  VELMORA_SOAK_SECONDS=3600 ./bench.sh soak
VELMORA_SOAK_RENEW_SECONDS=0 plays with one reader for the whole file."""
import os
import re
import shutil
import subprocess
import tempfile
import time

from engine_bench_support import LiveRecording
from velmora_e2e import BIN, WINE, fail, to_windows_path

RATE = 44100
SECONDS = float(os.environ.get("VELMORA_SOAK_SECONDS", "120"))
# Seconds of decoding after which the player's file stream takes a fresh
# reader; unset: the engine's own period, 0: never (the figure before).
RENEW = os.environ.get("VELMORA_SOAK_RENEW_SECONDS", "-1")
TEMPO = 50
HOLE_LEVEL = 8       # of 32767: a sample this close to zero...
HOLE_FRAMES = 44     # ...this many in a row (1 ms) is a hole; the tones never do that


def make_source(folder, seconds_needed):
    """A two-tone stereo MP3 long enough for the soak at its tempo: one
    constant-bit-rate minute copied as often as needed."""
    wav = os.path.join(folder, "minute.wav")
    mp3 = os.path.join(folder, "minute.mp3")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", wav, "synth", "60", "sine", "440", "sine", "660",
                    "remix", "1v0.5", "2v0.5", "gain", "-3"], check=True)
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + wav, "!", "wavparse", "!", "audioconvert", "!",
                    "lamemp3enc", "target=bitrate", "bitrate=128", "cbr=true", "!", "filesink", "location=" + mp3],
                   check=True)
    with open(mp3, "rb") as f:
        minute = f.read()
    path = os.path.join(folder, "long.mp3")
    with open(path, "wb") as f:
        for _ in range(int(seconds_needed / 60) + 2):
            f.write(minute)
    return path


class HoleFinder:
    def __init__(self):
        self.started = False
        self.run = 0
        self.holes = []      # (sample index, length)

    def feed(self, samples, start, base):
        """Searches samples[start:]; samples[0] is sample number base."""
        for i in range(start, len(samples)):
            v = samples[i]
            if not self.started:
                if abs(v) > 2000:
                    self.started = True
                continue
            if -HOLE_LEVEL <= v <= HOLE_LEVEL:
                self.run += 1
            else:
                if self.run >= HOLE_FRAMES:
                    self.holes.append((base + i - self.run, self.run))
                self.run = 0


def main():
    folder = tempfile.mkdtemp(prefix="velmora-soak-")
    try:
        source = make_source(folder, SECONDS * (1 + TEMPO / 100.0) + 30)
        rec = LiveRecording(RATE)
        finder = HoleFinder()
        done = 0   # samples of rec.samples already searched
        base = 0   # sample number of rec.samples[0]
        try:
            proc = subprocess.Popen([WINE, os.path.join(BIN, "engine_bench.exe"), "soak", to_windows_path(source),
                                     str(SECONDS), str(TEMPO), "0", "-1", RENEW], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            lines = []
            deadline = time.time() + SECONDS + 300
            while proc.poll() is None:
                if time.time() > deadline:
                    proc.kill()
                    fail("the soak did not end")
                time.sleep(0.5)
                n = rec.poll()
                finder.feed(rec.samples, done, base)
                # Keep memory flat over an hour: drop what has been searched.
                del rec.samples[:n]
                base += n
                done = 0
            lines = proc.stdout.read().decode("utf-8", "replace").splitlines()
        finally:
            rec.stop()
        # The same file through Media Foundation's reader alone, as fast as it
        # decodes: what the decoder itself keeps per second of source, with
        # one reader for the whole file and with a fresh one every two
        # minutes of source as ours do.
        bare_lines = {}
        for renew in ("0", "120"):
            bare = subprocess.run([WINE, os.path.join(BIN, "engine_bench.exe"), "growth", to_windows_path(source), "0",
                                   renew], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
            bare_lines[renew] = [l for l in bare.stdout.decode("utf-8", "replace").splitlines()
                                 if l.startswith("growth ")]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    end = [l for l in lines if l.startswith("soak-end")]
    if proc.returncode != 0 or not end:
        fail("the soak failed: %s" % "\n".join(lines[-5:]))
    figures = dict(re.findall(r"(\w+)=([-\d.]+)", end[0]))
    holes_ms = sum(length for _, length in finder.holes) * 1000.0 / RATE
    print("soak under Wine, %.0f s at tempo +%d, every effect on (goal: no underrun, no hole, memory within 20 MiB):"
          % (float(figures["seconds"]), TEMPO))
    print("  engine underruns: device %s, channel %s (in %s mixing cycles)" %
          (figures["device_underruns"], figures["channel_underruns"], figures["cycles"]))
    print("  holes in the sink's recording: %d, %.1f ms in all%s" % (
        len(finder.holes), holes_ms,
        "" if not finder.holes else " (first at %.1f s)" % (finder.holes[0][0] / float(RATE))))
    print("  memory: %s MiB ten seconds in, %s MiB at the end: growth %s MiB" %
          (figures["memory_start"], figures["memory_end"], figures["growth"]))
    played = float(figures["seconds"]) * (1 + TEMPO / 100.0)

    def bare_growth(renew):
        found = bare_lines.get(renew)
        return dict(re.findall(r"(\w+)=([-\d.]+)", found[-1])).get("growth_kib_per_source_s", "?") if found else "?"

    if played > 0:
        print("  memory per second of source: ours %.1f KiB (%s readers replaced); Media Foundation's bare reader "
              "%s KiB with one reader, %s KiB with a fresh one every 120 s" % (
                  float(figures["growth"]) * 1024.0 / played, figures.get("renewals", "?"), bare_growth("0"),
                  bare_growth("120")))


if __name__ == "__main__":
    main()
