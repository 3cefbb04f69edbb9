"""Real files of four formats played by the engine into the PulseAudio null
sink while a Wine program keeps the machine busy: the recording of the sink's
monitor holds the whole of each file in order, its start and its end included
(the first 0.15 s is a higher tone and the last 0.15 s a lower one, each heard
in full and where it belongs), at its frequency and for its duration, and
twice as fast (same pitch) at tempo +100.

Wine's driver hands the sound to the sound server from its own timer, on
either path (and on the path real Windows takes, VELMORA_WINDOWS_PATH=1,
the output also waits for the device's event, which that timer signals):
on a busy machine a tick can come late and leave a hole of silence in the
sink that the program did not make. So the duration is the sound heard,
holes left out: none longer than LONGEST_HOLE (a late tick, not a stop)
and together no more than HOLES_FORGIVEN (both are printed); the markers
still say that nothing of the file was lost or came out of order.

On either path the engine's own counts of the gaps it caused stay within
what a loaded machine explains: the device ran dry at most
DEVICE_UNDERRUNS_ALLOWED times in a file (the mixing thread held up past
the 40 ms it keeps queued, and once more past what that queue grew to),
and a channel fell behind at most CHANNEL_UNDERRUNS_ALLOWED times (its
decoder, a second and a half ahead, starved that long)."""
import os
import re
import shutil
import subprocess
import tempfile

from velmora_e2e import BIN, WINE, SinkRecorder, check, fail, median_tone_hz, sound_span, to_windows_path, \
    wine_run, write_tone_wav

RATE = 44100
START_HZ, START_S = 1320.0, 0.15
END_HZ, END_S = 660.0, 0.15
TONE_HZ = 880.0
SECONDS = 3.0
WINDOW = RATE // 100  # 10 ms
# Silence inside the sound of one file that Wine's late ticks may explain:
# a loaded machine has left holes of up to 0.13 s, 0.22 s in all in a file;
# an engine that stutters or stops leaves more, and still fails.
LONGEST_HOLE = 0.2
HOLES_FORGIVEN = 0.3
DEVICE_UNDERRUNS_ALLOWED = 2
CHANNEL_UNDERRUNS_ALLOWED = 1


def write_marked_tone(path):
    write_tone_wav(path, SECONDS,
                   lambda t: START_HZ if t < START_S else END_HZ if t >= SECONDS - END_S else TONE_HZ,
                   0.5 * 32767, RATE)


def make_fixtures(folder):
    wav = os.path.join(folder, "tone.wav")
    write_marked_tone(wav)
    subprocess.run(["sox", wav, os.path.join(folder, "tone.flac")], check=True)
    subprocess.run(["sox", wav, os.path.join(folder, "tone.ogg")], check=True)
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + wav, "!", "wavparse", "!", "audioconvert", "!",
                    "lamemp3enc", "target=bitrate", "bitrate=192", "cbr=true", "!", "xingmux", "!", "filesink",
                    "location=" + os.path.join(folder, "tone.mp3")], check=True)


def window_hz(x, a):
    rises = [i for i in range(a + 1, a + WINDOW) if x[i - 1] < 0 <= x[i]]
    return (len(rises) - 1) * RATE / (rises[-1] - rises[0]) if len(rises) > 2 else 0.0


def marker_seconds(x, a, b, hz):
    """Seconds of 10 ms windows at a marker's pitch between a and b."""
    return sum(1 for w in range(a, b - WINDOW, WINDOW) if abs(window_hz(x, w) - hz) <= hz * 0.05) * WINDOW / RATE


def analyse(x):
    """Duration of the loud part, how long its start and end markers lasted
    where they belong, how long either was heard anywhere else, the
    frequency of the rest, and the holes of silence inside the loud part
    (their lengths in seconds, in whole 10 ms windows)."""
    span = sound_span(x, 2000)
    if not span:
        return 0.0, 0.0, 0.0, 0.0, 0.0, []
    first, last = span
    holes, run = [], 0
    for w in range(first, last - WINDOW, WINDOW):
        if max(abs(v) for v in x[w:w + WINDOW]) <= 2000:
            run += 1
        elif run:
            holes.append(run * WINDOW / RATE)
            run = 0
    # Windows at a marker's pitch near its own end of the sound: an edge cut
    # off or sent late loses many; a machine too busy for a moment spoils one
    # or two. Heard in the middle, sound came out of order.
    near = int(RATE * (START_S + 0.1))
    start = marker_seconds(x, first, min(last, first + near), START_HZ)
    end = marker_seconds(x, max(first, last - near), last, END_HZ)
    astray = marker_seconds(x, first + near, last - near, START_HZ) + marker_seconds(x, first + near, last - near,
                                                                                   END_HZ)
    hz = median_tone_hz(x, first + int(RATE * START_S), last - int(RATE * END_S), RATE)
    return (last - first) / RATE, start, end, astray, hz, holes


def play_and_record(path, tempo):
    recorder = SinkRecorder(RATE, latency_ms=20)
    try:
        r = wine_run([os.path.join(BIN, "engine_play.exe"), "play", to_windows_path(path), str(tempo), "-1"],
                     timeout=60)
        out = r.stdout.decode("utf-8", "replace")
        check(r.returncode == 0, "engine_play failed on %s: %s" % (path, out))
        # The run with VELMORA_WINDOWS_PATH=1 takes the path real Windows takes.
        path_taken = "windows" if os.environ.get("VELMORA_WINDOWS_PATH") == "1" else "wine"
        check("path=%s" % path_taken in out.split(), "the engine took another path: %s" % out)
        # The monitor delivers what was played a moment later.
        recorder.wait_for_end_of_sound(2000, 0.2)
    finally:
        samples = recorder.stop()
    return out, samples


def counts(out):
    """The engine's printed name=number pairs."""
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)\b(?!\.)", out)}


def main():
    if not shutil.which("parec") or not os.environ.get("PULSE_SERVER"):
        fail("no PulseAudio test environment")
    folder = tempfile.mkdtemp(prefix="velmora-engine-")
    load = subprocess.Popen(["nice", "-n", "10", WINE, os.path.join(BIN, "engine_bench.exe"), "load", "120"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        make_fixtures(folder)
        cases = [("tone.wav", 0), ("tone.flac", 0), ("tone.ogg", 0), ("tone.mp3", 0), ("tone.wav", 100)]
        for name, tempo in cases:
            out, samples = play_and_record(os.path.join(folder, name), tempo)
            duration, start, end, astray, hz, holes = analyse(samples)
            speed = 1 + tempo / 100.0
            want = SECONDS / speed
            print("%s tempo %+d: heard %.3f s (%.3f s of holes, the longest %.3f s), its start %.3f s, its end "
                  "%.3f s, %.3f s astray, at %.1f Hz (%s)" % (name, tempo, duration, sum(holes), max(holes, default=0),
                                                             start, end, astray, hz, out.strip().replace("\n", " ")))
            engine = counts(out)
            for what, allowed in (("device_underruns", DEVICE_UNDERRUNS_ALLOWED),
                                  ("channel_underruns", CHANNEL_UNDERRUNS_ALLOWED)):
                check(what in engine, "%s at tempo %d: no %s printed" % (name, tempo, what))
                check(engine[what] <= allowed, "%s at tempo %d: %d %s" % (name, tempo, engine[what], what))
            check(max(holes, default=0) <= LONGEST_HOLE and sum(holes) <= HOLES_FORGIVEN,
                  "%s at tempo %d: holes of %s s in its sound" % (name, tempo, holes))
            duration -= sum(holes)
            check(start >= START_S / speed - 0.03, "%s at tempo %d: only %.3f s of its start heard" % (name, tempo, start))
            check(end >= END_S / speed - 0.03, "%s at tempo %d: only %.3f s of its end heard" % (name, tempo, end))
            check(astray <= 0.02, "%s at tempo %d: %.3f s of its start or end heard in its middle" % (name, tempo, astray))
            check(want - 0.1 < duration < want + 0.15, "%s at tempo %d lasted %.3f s, not %.2f" % (name, tempo, duration, want))
            check(abs(hz - TONE_HZ) < TONE_HZ * 0.01, "%s at tempo %d sounded at %.1f Hz" % (name, tempo, hz))
    finally:
        load.kill()
        load.wait()
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
