"""Output devices in the engine, with the session's two null sinks: the
list names both endpoints by their friendly names with the enabled flag
(and one default device), each opens, frees and opens again, and a switch from the
second to the first moves the sound from one sink's monitor to the other's
at the place it had reached (the file is a rising tone, so its pitch tells
the place). Both outputs take the path the run asks for (the device's event,
as real Windows, with VELMORA_WINDOWS_PATH=1)."""
import os
import shutil
import subprocess
import tempfile

from velmora_e2e import BIN, WINE, SinkRecorder, check, engine_devices, median_tone_hz, sound_span, \
    to_windows_path, wait_for, write_tone_wav

RATE = 44100
SECONDS = 8.0
F0, SLOPE = 400.0, 100.0  # Hz at the start, Hz per second
LEVEL = 2000
SINKS = {"VelmoraNullSink": "velmora_sink", "VelmoraNullSink2": "velmora_sink2"}


def write_rising_tone(path):
    write_tone_wav(path, SECONDS, lambda t: F0 + SLOPE * t, 0.4 * 32767, RATE)


def place_of(hz):
    return (hz - F0) / SLOPE


def check_output_line(line, when):
    """engine_play's line about the output it opened."""
    want = "windows" if os.environ.get("VELMORA_WINDOWS_PATH") == "1" else "wine"
    check(("path=%s" % want) in line.split(), "%s the output took another path than %s: %r" % (when, want, line))


def main():
    devices, inits, out = engine_devices()
    for name in SINKS:
        check(name in devices, "no device named %r in the list:\n%s" % (name, out))
        number, flags = devices[name]
        check(flags & 1, "%s is not enabled (flags %d)" % (name, flags))
        check(inits.get(number) == ("1", "1"), "%s: open/free/open again gave %r" % (name, inits.get(number)))
    # Wine adds an endpoint of its own that follows the sound server's default
    # sink; it, and only it, carries the default flag.
    defaults = [n for n, (_, f) in devices.items() if f & 2]
    check(len(defaults) == 1 and defaults[0] not in SINKS, "default devices: %r" % defaults)

    folder = tempfile.mkdtemp(prefix="velmora-devices-")
    recorders = {}
    proc = None
    try:
        media = os.path.join(folder, "rising.wav")
        write_rising_tone(media)
        recorders = {name: SinkRecorder(RATE, latency_ms=20, sink=sink) for name, sink in SINKS.items()}
        first, second = devices["VelmoraNullSink2"][0], devices["VelmoraNullSink"][0]
        proc = subprocess.Popen([WINE, os.path.join(BIN, "engine_play.exe"), "serve", to_windows_path(media),
                                 str(first)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=dict(os.environ))
        check_output_line(proc.stdout.readline().decode(), "at the start")
        check(proc.stdout.readline().strip() == b"ready", "engine_play serve did not start")
        on_second = recorders["VelmoraNullSink2"]
        wait_for(lambda: (lambda s: s and len(on_second.samples()) - s[0] > RATE)(sound_span(on_second.samples(), LEVEL)),
                 15, what="a second of sound on the second sink")
        proc.stdin.write(b"switch %d\n" % second)
        proc.stdin.flush()
        reply = proc.stdout.readline().decode().strip()
        check(reply.startswith("switched ok=1"), "switch answered %r" % reply)
        check_output_line(proc.stdout.readline().decode(), "after the switch")
        on_first = recorders["VelmoraNullSink"]
        wait_for(lambda: (lambda s: s and len(on_first.samples()) - s[0] > RATE)(sound_span(on_first.samples(), LEVEL)),
                 15, what="a second of sound on the first sink after the switch")
        proc.stdin.write(b"quit\n")
        proc.stdin.flush()
        proc.wait(20)
    finally:
        samples = {name: r.stop() for name, r in recorders.items()}
        if proc and proc.poll() is None:
            proc.kill()
        shutil.rmtree(folder, ignore_errors=True)

    before, after = samples["VelmoraNullSink2"], samples["VelmoraNullSink"]
    b0, b1 = sound_span(before, LEVEL)
    a0, a1 = sound_span(after, LEVEL)
    # Each window a tenth of a second long, just inside the sound's edges.
    win = RATE // 10
    left = place_of(median_tone_hz(before, b1 - win, b1, RATE, windows=4))
    arrived = place_of(median_tone_hz(after, a0, a0 + win, RATE, windows=4))
    print("second sink: %.2f s of sound up to the place %.2f s; first sink from the place %.2f s" %
          ((b1 - b0) / RATE, left, arrived))
    check((b1 - b0) / RATE > 0.9, "too little sound on the second sink before the switch")
    check(abs(arrived - left) < 0.25, "the switch moved the place from %.2f s to %.2f s" % (left, arrived))
    # The sound moved: the first sink was silent while the second played, and
    # the second stayed silent for the second of sound on the first.
    check(a0 > RATE * 0.8, "the first sink sounded before the switch")
    check(len(before) - b1 > RATE * 0.8, "the second sink went on after the switch")
    print("ok")


if __name__ == "__main__":
    main()
