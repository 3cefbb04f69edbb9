"""Benchmark (bench.sh): how soon a key is heard, tried as a user would. The
real Velmora.exe plays under Wine, xdotool presses its keys and the null
sink's monitor is recorded; each delay runs from the key press to the
sound it asks for (20 tries each; median and 95th percentile printed).

- pause to silence, play to sound (C and X);
- a seek key to sound at the new position: the file's tone changes with
  the place (300 Hz for its first 0.6 s alone, then 700 Hz up to 5 s, 1100 Hz
  up to 10 s...), so Home and Right are heard at the frequency of the place
  they lead to;
- a pitch step to the new pitch (Up and Down with Pitch as the current
  effect);
- next and previous item (B and Z) to the other file's tone;
- the open command (Ctrl+O, the file's path typed, Enter) to the first
  sound, in a fresh process each time, so that it is the first file the
  process opens. The test display has no window manager, and Wine waits two
  seconds for one whenever a managed window such as the Open dialog closes
  (a desktop answers at once), so these runs keep the program's windows
  unmanaged, as the dialog-heavy unit tests do;
- a device switch to sound on the other device (the engine alone, switching
  between the session's two null sinks as the player does).

Nothing is asserted: the figures are printed beside the goal.
VELMORA_BENCH_TRIES sets the tries; VELMORA_BENCH_ONLY, a comma list of
"keys", "open" and "device", runs only those parts."""
import os
import shutil
import tempfile
import time

from engine_bench_support import LiveRecording, report, rms, wait_window_where, zero_cross_hz
from velmora_e2e import Velmora, to_windows_path, wait_for, write_tone_wav

RATE = 44100
# (start in seconds, frequency) of the marked file's places.
PLACES = [(0.0, 300.0), (0.6, 700.0), (5.0, 1100.0), (10.0, 1500.0), (15.0, 1900.0)]
FREQS = [hz for _, hz in PLACES]
OTHER_HZ = 2500.0
AMP = 0.4 * 32767
WINDOW = int(RATE * 0.010)
LOUD = AMP * 0.707 * 0.5
QUIET = AMP * 0.707 * 0.05
TRIES = int(os.environ.get("VELMORA_BENCH_TRIES", "20"))
ONLY = [part for part in os.environ.get("VELMORA_BENCH_ONLY", "").split(",") if part]
# Wine's per-program switch that keeps its windows from the window manager.
UNMANAGED_KEY = r"HKCU\Software\Wine\AppDefaults\Velmora.exe\X11 Driver"


def wanted(part):
    return not ONLY or part in ONLY


def segment_hz(t):
    return [hz for start, hz in PLACES if start <= t][-1]


def is_loud(rec):
    return lambda i: rms(rec.samples, i, WINDOW) > LOUD


def is_quiet(rec):
    return lambda i: rms(rec.samples, i, WINDOW) < QUIET


def near_hz(rec, hz, tolerance=0.02):
    def test(i):
        if rms(rec.samples, i, WINDOW) < LOUD:
            return False
        f = zero_cross_hz(rec.samples, i, WINDOW * 2, RATE)
        return abs(f - hz) < hz * tolerance
    return test


class Keys:
    def __init__(self, app):
        self.app = app
        app.keys("Escape")  # focuses the window once; later presses go straight to it

    def press(self, key):
        import subprocess
        subprocess.run(["xdotool", "key", key], check=True)


def timed(rec, keys, key, predicate, hold=2, timeout=3.0):
    mark = rec.mark()
    keys.press(key)
    found = wait_window_where(rec, mark, predicate, WINDOW, timeout=timeout, hold=hold)
    return None if found is None else (found - mark) * 1000.0 / RATE


def settle(rec, predicate, seconds=0.25, timeout=5.0):
    """Waits until predicate has held for `seconds` of recording."""
    start = rec.mark()
    need = int(seconds / 0.005)
    wait_window_where(rec, start, predicate, WINDOW, timeout=timeout, hold=need)


def measure(name, rec, keys, key, predicate, before=None, results=None):
    values, misses = results.setdefault(name, ([], [0]))
    ms = timed(rec, keys, key, predicate)
    if ms is None:
        misses[0] += 1
    else:
        values.append(ms)


def device_switch(media, results):
    """engine_play serve plays on one sink; each switch is timed to the
    first sound on the other sink's monitor."""
    import re
    import subprocess
    from velmora_e2e import BIN, WINE, wine_run
    r = wine_run([os.path.join(BIN, "engine_play.exe"), "devices"])
    devices = {m.group(2).strip(): int(m.group(1))
               for m in re.finditer(r"device=(\d+) flags=\d+ name=(.*)", r.stdout.decode("utf-8", "replace"))}
    sinks = [("VelmoraNullSink", "velmora_sink"), ("VelmoraNullSink2", "velmora_sink2")]
    if not all(name in devices for name, _ in sinks):
        print("device switch: the two null sinks are not both listed")
        return
    recs = [LiveRecording(RATE, sink) for _, sink in sinks]
    proc = subprocess.Popen([WINE, os.path.join(BIN, "engine_play.exe"), "serve", to_windows_path(media),
                             str(devices[sinks[0][0]])], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        proc.stdout.readline()
        settle(recs[0], is_loud(recs[0]), 0.3, timeout=20)
        values, misses = results.setdefault("device switch -> sound there", ([], [0]))
        for k in range(TRIES):
            to = 1 - k % 2
            mark = recs[to].mark()
            proc.stdin.write(b"switch %d\n" % devices[sinks[to][0]])
            proc.stdin.flush()
            found = wait_window_where(recs[to], mark, is_loud(recs[to]), WINDOW, timeout=5.0, hold=2)
            proc.stdout.readline()
            if found is None:
                misses[0] += 1
            else:
                values.append((found - mark) * 1000.0 / RATE)
            settle(recs[to], is_loud(recs[to]), 0.2)
        proc.stdin.write(b"quit\n")
        proc.stdin.flush()
        proc.wait(20)
    finally:
        if proc.poll() is None:
            proc.kill()
        for rec in recs:
            rec.stop()


class UnmanagedWindows:
    """Velmora.exe's windows unmanaged for the processes started meanwhile;
    the prefix is left as it was."""

    def __enter__(self):
        from velmora_e2e import wine_run
        wine_run(["reg", "add", UNMANAGED_KEY, "/v", "Managed", "/d", "N", "/f"])
        return self

    def __exit__(self, *exc):
        from velmora_e2e import wine_run
        wine_run(["reg", "delete", UNMANAGED_KEY, "/f"])


def first_file(media, results):
    with UnmanagedWindows():
        first_file_tries(media, results)


def first_file_tries(media, results):
    import subprocess
    values, misses = results.setdefault("open (first file) -> first sound", ([], [0]))
    for _ in range(TRIES):
        with Velmora() as app:
            app.write_ini("[Playback]\nVolume=100\nLoadFolder=0\n")
            rec = LiveRecording(RATE)
            try:
                app.start()
                app.wait_window()
                keys = Keys(app)
                keys.press("ctrl+o")
                def dialog():
                    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Open$"], capture_output=True,
                                       text=True)
                    return r.stdout.split()
                wait_for(dialog, 15, what="the Open dialog")
                time.sleep(0.3)
                subprocess.run(["xdotool", "type", "--delay", "2", to_windows_path(media)], check=True)
                time.sleep(0.2)
                mark = rec.mark()
                keys.press("Return")
                found = wait_window_where(rec, mark, is_loud(rec), WINDOW, timeout=5.0, hold=2)
                if found is None:
                    misses[0] += 1
                else:
                    values.append((found - mark) * 1000.0 / RATE)
            finally:
                rec.stop()
            app.close()


def keys_and_items(first, other, results):
    """One process playing the marked file then the other: pause and play,
    pitch steps, seeks, next and previous item."""
    with Velmora() as app:
        app.write_ini("[Playback]\nAutoAdvance=1\nRepeatMode=0\nVolume=100\n"
                      "[Effects]\nVolume=0\nPitch=1\nCurrentEffect=1\n[Movement]\nCurrentSeek=1\n")
        rec = LiveRecording(RATE)
        try:
            app.start(to_windows_path(first), to_windows_path(other))
            app.wait_window()
            keys = Keys(app)
            settle(rec, is_loud(rec), 0.5, timeout=20)

            # Pause and play.
            for _ in range(TRIES):
                measure("pause -> silence", rec, keys, "c", is_quiet(rec), results=results)
                settle(rec, is_quiet(rec), 0.2)
                measure("play -> sound", rec, keys, "x", is_loud(rec), results=results)
                settle(rec, is_loud(rec), 0.2)

            # Pitch: from 15 s on the tone is 1900 Hz; Up is a semitone higher.
            settle(rec, near_hz(rec, FREQS[4]), 0.2, timeout=30)
            up = FREQS[4] * 2 ** (1 / 12.0)
            for _ in range(TRIES):
                measure("pitch step -> new pitch", rec, keys, "Up", near_hz(rec, up, 0.01), results=results)
                settle(rec, near_hz(rec, up, 0.01), 0.15)
                measure("pitch step -> new pitch", rec, keys, "Down", near_hz(rec, FREQS[4], 0.01), results=results)
                settle(rec, near_hz(rec, FREQS[4], 0.01), 0.15)

            # Seeks: Home to 300 Hz; then Right (by the current seek unit,
            # five seconds) to 1100 Hz while that can be heard.
            right = True
            for _ in range(TRIES):
                measure("seek (Home) -> new place", rec, keys, "Home", near_hz(rec, FREQS[0]), results=results)
                settle(rec, near_hz(rec, FREQS[1]), 0.05)
                if right:
                    measure("seek (Right) -> new place", rec, keys, "Right", near_hz(rec, FREQS[2]), results=results)
                    right = bool(results["seek (Right) -> new place"][0])
                    settle(rec, is_loud(rec), 0.1)

            # Next and previous item: the other file's tone, then this one's start.
            for _ in range(TRIES):
                measure("next item -> its sound", rec, keys, "b", near_hz(rec, OTHER_HZ), results=results)
                settle(rec, near_hz(rec, OTHER_HZ), 0.15)
                measure("previous item -> its sound", rec, keys, "z", near_hz(rec, FREQS[0]), results=results)
                settle(rec, near_hz(rec, FREQS[0]), 0.15)
        finally:
            rec.stop()
        app.close()


def main():
    folder = tempfile.mkdtemp(prefix="velmora-latency-")
    results = {}
    try:
        first = os.path.join(folder, "marked.wav")
        other = os.path.join(folder, "other.wav")
        write_tone_wav(first, 120, segment_hz, AMP, RATE)
        write_tone_wav(other, 60, lambda t: OTHER_HZ, AMP, RATE)
        if wanted("keys"):
            keys_and_items(first, other, results)
        if wanted("open"):
            first_file(other, results)
        if wanted("device"):
            device_switch(other, results)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print("key to sound under Wine (goal: 95th percentile at most 100 ms):")
    for name, (values, misses) in results.items():
        report(name, values, misses[0])


if __name__ == "__main__":
    main()
