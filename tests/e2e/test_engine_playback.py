"""Real files of four formats played by the engine into the PulseAudio null
sink: the recording of the sink's monitor holds the tone at its frequency and
for its duration, and twice as fast (same pitch) at tempo +100."""
import os
import shutil
import subprocess
import tempfile
import time

from velmora_e2e import BIN, SinkRecorder, check, fail, median_tone_hz, sound_span, to_windows_path, wine_run

RATE = 44100
TONE_HZ = 880.0
SECONDS = 3.0


def make_fixtures(folder):
    wav = os.path.join(folder, "tone.wav")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", wav, "synth", str(SECONDS), "sine", str(TONE_HZ),
                    "gain", "-6"], check=True)
    subprocess.run(["sox", wav, os.path.join(folder, "tone.flac")], check=True)
    subprocess.run(["sox", wav, os.path.join(folder, "tone.ogg")], check=True)
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + wav, "!", "wavparse", "!", "audioconvert", "!",
                    "lamemp3enc", "target=bitrate", "bitrate=192", "cbr=true", "!", "xingmux", "!", "filesink",
                    "location=" + os.path.join(folder, "tone.mp3")], check=True)


def analyse(x):
    """Duration of the loud part and its frequency."""
    span = sound_span(x, 2000)
    if not span:
        return 0.0, 0.0
    first, last = span
    hz = median_tone_hz(x, first, last, RATE)
    return (last - first) / RATE, hz


def play_and_record(path, tempo):
    recorder = SinkRecorder(RATE, latency_ms=20)
    try:
        r = wine_run([os.path.join(BIN, "engine_play.exe"), "play", to_windows_path(path), str(tempo), "-1"],
                     timeout=60)
        out = r.stdout.decode("utf-8", "replace")
        check(r.returncode == 0, "engine_play failed on %s: %s" % (path, out))
        # The monitor delivers what was played a moment later.
        recorder.wait_for_end_of_sound(2000, 0.2)
    finally:
        samples = recorder.stop()
    return out, samples


def main():
    if not shutil.which("parec") or not os.environ.get("PULSE_SERVER"):
        fail("no PulseAudio test environment")
    folder = tempfile.mkdtemp(prefix="velmora-engine-")
    try:
        make_fixtures(folder)
        cases = [("tone.wav", 0), ("tone.flac", 0), ("tone.ogg", 0), ("tone.mp3", 0), ("tone.wav", 100)]
        for name, tempo in cases:
            out, samples = play_and_record(os.path.join(folder, name), tempo)
            duration, hz = analyse(samples)
            want = SECONDS / (1 + tempo / 100.0)
            print("%s tempo %+d: heard %.3f s at %.1f Hz (%s)" % (name, tempo, duration, hz, out.strip().replace("\n", " ")))
            check(want - 0.1 < duration < want + 0.15, "%s at tempo %d lasted %.3f s, not %.2f" % (name, tempo, duration, want))
            check(abs(hz - TONE_HZ) < TONE_HZ * 0.01, "%s at tempo %d sounded at %.1f Hz" % (name, tempo, hz))
        for name in ("tone.mp3", "tone.wav"):
            r = wine_run([os.path.join(BIN, "engine_play.exe"), "bench-stretch", to_windows_path(os.path.join(folder, name)), "100"])
            print("bench-stretch %s: %s" % (name, r.stdout.decode().strip()))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
