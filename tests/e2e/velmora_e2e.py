"""Helpers for end-to-end tests: run the real Velmora.exe under Wine from a
temporary portable folder and observe it only through what it produces:
its windows (through bin/winprobe.exe), its settings file, its log, its exit
code, its speech transcript and the sound in the null sink.

The environment (WINEPREFIX, DISPLAY, PULSE_SERVER...) comes from
tools/test-env.sh, which test.sh sources before ctest runs.
"""
import glob
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

WINE = "/usr/lib/wine/wine64"
BIN = os.environ.get("VELMORA_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
WINDOW_CLASS = "VelmoraWindow"
SHELL_FOLDER = os.path.join(os.path.dirname(__file__), "..", "..", "shell")


def _shell_number(header, pattern, name, what):
    """The number the shell's header gives a name: tests never carry bare
    numbers for the program's ids."""
    with open(os.path.join(SHELL_FOLDER, header), encoding="utf-8") as f:
        for line in f:
            m = re.match(pattern, line.strip())
            if m and m.group(1) == name:
                return m.group(2)
    fail("no %s named %s" % (what, name))


def command_id(name):
    """A command id by its name (IDM_STOP), from shell/command_ids.h."""
    return _shell_number("command_ids.h", r"#define\s+(IDM_\w+)\s+(\d+)\s*$", name, "command id")


def timer_id(name):
    """One of the main window's timers by its name (TIMER_SCHEDULER), from
    shell/main_window.h."""
    return _shell_number("main_window.h", r"constexpr\s+UINT_PTR\s+(TIMER_\w+)\s*=\s*(\d+);", name, "timer")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value; fails the test after timeout."""
    deadline = time.time() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.time() >= deadline:
            fail("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def to_windows_path(path):
    """The Wine path of a Linux path (drive Z: maps to /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_run(args, timeout=30, env=None, cwd=None):
    e = dict(os.environ)
    if env:
        e.update(env)
    return subprocess.run([WINE] + list(args), capture_output=True, timeout=timeout, env=e, cwd=cwd)


def probe(*args, timeout=30):
    """Runs bin/winprobe.exe; returns (exit code, stdout text)."""
    r = wine_run([os.path.join(BIN, "winprobe.exe")] + [str(a) for a in args], timeout=timeout)
    return r.returncode, r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")


def window_titled(title, cls="#32770"):
    """The handle (hex text) of a top-level window of that class and title, or None."""
    code, out = probe("windows")
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) >= 4 and parts[3] == title and parts[2] == cls:
            return parts[0]
    return None


def popup_menu_shown():
    """Whether a popup menu window is on the screen."""
    code, out = probe("windows")
    return any(len(p) >= 3 and p[2] == "#32768" and "[hidden]" not in p for p in (l.split("\t") for l in out.splitlines()))


def raw_keys(*keys, delay_ms=80):
    """Key presses into whatever has the focus now (a popup menu, a dialog)."""
    subprocess.run(["xdotool", "key", "--delay", str(delay_ms)] + list(keys), check=True)


def engine_devices():
    """The engine's output devices as engine_play lists them: {name: (number,
    flags)}, the results of opening each twice {number: (first, again)}, and
    the listing itself. The program numbers its devices the same way."""
    r = wine_run([os.path.join(BIN, "engine_play.exe"), "devices"])
    out = r.stdout.decode("utf-8", "replace")
    check(r.returncode == 0, "engine_play devices failed: %s" % out)
    devices = {m.group(3).strip(): (int(m.group(1)), int(m.group(2)))
               for m in re.finditer(r"device=(\d+) flags=(\d+) name=(.*)", out)}
    inits = {int(m.group(1)): (m.group(2), m.group(3)) for m in re.finditer(r"init=(\d+) first=(\d) again=(\d)", out)}
    return devices, inits, out


def user_folder(kind):
    """The Wine prefix's AppData folder: kind 'Local' or 'Roaming'."""
    prefix = os.environ["WINEPREFIX"]
    users = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", kind))
    users = [u for u in users if "/Public/" not in u]
    return users[0] if users else os.path.join(prefix, "drive_c", "users", os.environ.get("USER", "root"), "AppData", kind)


def log_path():
    return os.path.join(user_folder("Local"), "Velmora", "velmora.log")


def read_text_file(path):
    """A settings-style text file: UTF-16LE with a byte-order mark, else ANSI (cp1252)."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    return data.decode("cp1252", "replace")


def parse_ini(text):
    sections = {}
    current = None
    for line in text.replace("\r\n", "\n").split("\n"):
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif "=" in line and current is not None:
            k, v = line.split("=", 1)
            current[k] = v
    return sections


class Velmora:
    """One portable copy of the program in a temporary folder."""

    def __init__(self, folder=None, keep=False, addons=()):
        """addons: the encoder add-ons (file names in bin/lib) copied beside
        the program's copy, in its lib folder."""
        self.folder = folder or tempfile.mkdtemp(prefix="velmora-e2e-")
        self.keep = keep
        self.exe = os.path.join(self.folder, "Velmora.exe")
        if not os.path.exists(self.exe):
            shutil.copy(os.path.join(BIN, "Velmora.exe"), self.exe)
        if addons:
            os.makedirs(os.path.join(self.folder, "lib"), exist_ok=True)
            for name in addons:
                shutil.copy(os.path.join(BIN, "lib", name), os.path.join(self.folder, "lib", name))
        self.speech_log = os.path.join(self.folder, "speech.txt")
        self.process = None

    @property
    def ini_path(self):
        return os.path.join(self.folder, "Velmora.ini")

    def write_ini(self, text, encoding="cp1252"):
        with open(self.ini_path, "wb") as f:
            f.write(text.replace("\n", "\r\n").encode(encoding))

    def ini(self):
        return parse_ini(read_text_file(self.ini_path)) if os.path.exists(self.ini_path) else {}

    def start(self, *args, env=None):
        e = dict(os.environ)
        e["VELMORA_SPEECH_LOG"] = to_windows_path(self.speech_log)
        if env:
            e.update(env)
        self.windows_path = e.get("VELMORA_WINDOWS_PATH") == "1"
        self.log_from = os.path.getsize(log_path()) if os.path.exists(log_path()) else 0
        self.process = subprocess.Popen([WINE, self.exe] + [str(a) for a in args], env=e, cwd=self.folder,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process

    def run(self, *args, timeout=30, env=None):
        """Starts and waits for the exit; returns the exit code."""
        self.start(*args, env=env)
        return self.wait_exit(timeout)

    def wait_window(self, timeout=20):
        deadline = time.time() + timeout
        while True:
            left = max(0.0, deadline - time.time())
            code, out = probe("find", WINDOW_CLASS, int(left * 1000), timeout=left + 10)
            if code == 0:
                return out.strip().split("\t", 1)
            # The probe itself can end early (a Wine process that failed to
            # start): only the deadline says the window did not come.
            if time.time() >= deadline - 0.5 or (self.process and self.process.poll() is not None):
                break
            print("the window probe ended early with code %r; asking again" % code)
        # Say what was there instead, so a failure far away can be read.
        ended = self.process.poll() if self.process else None
        _, windows = probe("windows")
        fail("the main window did not appear (%s; the probe's last code %r); top-level windows:\n%s" %
             ("the program ended with code %r" % ended if ended is not None else "the program is still running",
              code, windows.strip()))

    def wait_output_path(self, timeout=10):
        """Waits for the log's line about the sound output this start opened,
        and checks that the output takes the path the run asks for: it waits
        for the device's event, as on real Windows, with VELMORA_WINDOWS_PATH=1,
        and is looked at on a sleep, as under Wine, without."""
        def line():
            if not os.path.exists(log_path()):
                return None
            with open(log_path(), "rb") as f:
                data = f.read()
            added = data[self.log_from:] if len(data) >= self.log_from else data  # moved aside meanwhile
            return next((l for l in added.decode("utf-8", "replace").split("\r\n") if "[Audio] output on" in l), None)
        found = wait_for(line, timeout, what="the log's line about the sound output")
        want = "waits for the device's event" if self.windows_path else "looked at on a sleep"
        check(want in found, "the sound output took another path than %r: %r" % (want, found))
        return found

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            # What it was waiting for: a box still up shows among the windows.
            _, windows = probe("windows")
            log = ""
            if os.path.exists(log_path()):
                with open(log_path(), "rb") as f:
                    log = f.read()[-2000:].decode("utf-8", "replace")
            fail("the program did not end within %.0f s; top-level windows:\n%s\nlog tail:\n%s" %
                 (timeout, windows.strip(), log))

    def close(self, timeout=20):
        """Closes the main window as a user would, and waits for the exit."""
        probe("close", WINDOW_CLASS)
        return self.wait_exit(timeout)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    # --- speech -----------------------------------------------------------
    def speech(self):
        """The transcript as a list of (kind, interrupt, text): ('say', True, 'Paused'), ('stop', None, '')."""
        if not os.path.exists(self.speech_log):
            return []
        with open(self.speech_log, "rb") as f:
            lines = f.read().decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
        out = []
        for line in lines:
            if not line:
                continue
            parts = line.split("\t", 2)
            if parts[0] == "say" and len(parts) == 3:
                out.append(("say", parts[1] == "1", parts[2]))
            elif parts[0] == "stop":
                out.append(("stop", None, ""))
        return out

    def spoken(self):
        return [t for k, _, t in self.speech() if k == "say"]

    def wait_spoken(self, expected, timeout=10):
        """Waits until a spoken text equals expected (a string) or matches it (a compiled regex)."""
        def found():
            for text in self.spoken():
                if (expected.search(text) if isinstance(expected, re.Pattern) else text == expected):
                    return text
            return None
        return wait_for(found, timeout, what="speech %r (heard: %r)" % (expected, self.spoken()[-5:]))

    # --- keys -------------------------------------------------------------
    def x_window(self, timeout=10):
        def search():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "velmora.exe"],
                               capture_output=True, text=True)
            ids = r.stdout.split()
            return ids[-1] if ids else None
        return wait_for(search, timeout, what="the X window of Velmora")

    def keys(self, *keys, delay_ms=50):
        """Real key presses, as xdotool names them ('space', 'ctrl+o', 'Right')."""
        wid = self.x_window()
        subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], capture_output=True)
        subprocess.run(["xdotool", "key", "--delay", str(delay_ms)] + list(keys), check=True)

    def cleanup(self):
        self.kill()
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


class SinkRecorder:
    """Records the null sink's monitor (what the program really played) as
    mono 16-bit samples at the given rate. Returns once the recorder is
    attached: the monitor's silence has begun to arrive."""

    def __init__(self, rate=44100, latency_ms=None, sink="velmora_sink"):
        self.rate = rate
        self.path = tempfile.mktemp(suffix=".raw")
        args = ["parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--channels=1", "--rate=%d" % rate]
        if latency_ms:
            args.append("--latency-msec=%d" % latency_ms)
        self.process = subprocess.Popen(args + [self.path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # On a busy machine the recorder may take longer to attach than a
        # short sound lasts.
        try:
            wait_for(lambda: os.path.exists(self.path) and os.path.getsize(self.path) > 0, 10,
                     what="the sink recorder to attach")
        except BaseException:
            self.stop()
            raise

    def samples(self):
        """What has been recorded so far."""
        import array
        samples = array.array("h")
        if os.path.exists(self.path):
            with open(self.path, "rb") as f:
                data = f.read()
            samples.frombytes(data[: len(data) // 2 * 2])
        return samples

    def wait_for_end_of_sound(self, level, quiet_seconds, timeout=30.0):
        """Waits until sound louder than level has been recorded and has been
        gone for quiet_seconds; fails the test after timeout."""
        def ended():
            samples = self.samples()
            span = sound_span(samples, level)
            return span is not None and len(samples) - span[1] > quiet_seconds * self.rate
        wait_for(ended, timeout, interval=0.05, what="the sound to end in the sink recording")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        samples = self.samples()
        if os.path.exists(self.path):
            os.unlink(self.path)
        return samples


def sound_span(samples, level):
    """(first, last) index of the samples louder than level (every 16th
    looked at), or None when there are none."""
    loud = [i for i in range(0, len(samples), 16) if abs(samples[i]) > level]
    return (loud[0], loud[-1]) if loud else None


def write_sine_wav(path, seconds, hz, amplitude, rate=44100):
    """A stereo 16-bit WAV of a steady sine; amplitude in sample units."""
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            v = int(round(amplitude * math.sin(2 * math.pi * hz * i / rate)))
            frames += struct.pack("<hh", v, v)
        w.writeframes(bytes(frames))


def write_long_tone(path, seconds, rate=8000):
    """A mono 16-bit WAV of a square wave at 200 Hz, cheap to write however
    long: one second of it repeated."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        one = b"".join(struct.pack("<h", 3000 if (i // 20) % 2 else -3000) for i in range(rate))
        w.writeframes(one * int(seconds))


def median_tone_hz(samples, start, end, rate=44100, windows=10):
    """The pitch of a steady tone between start and end, from rising zero
    crossings: the median of short windows, so that the unsteady edges of a
    stretched tone, or a few milliseconds a busy machine dropped in Wine's
    driver, cannot pull it."""
    def window_hz(a, b):
        rises = [i for i in range(a + 1, b) if samples[i - 1] < 0 <= samples[i]]
        return (len(rises) - 1) * rate / (rises[-1] - rises[0]) if len(rises) > 2 else 0.0

    step = (end - start) // (windows + 2)
    return sorted(window_hz(start + k * step, start + (k + 1) * step) for k in range(1, windows + 1))[windows // 2]


def write_tone_wav(path, seconds, hz_of_time, amplitude, rate=44100):
    """A stereo 16-bit WAV of a sine whose frequency follows hz_of_time(t)
    (seconds -> Hz) without a break in its phase; amplitude in sample units."""
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        phase = 0.0
        frames = bytearray()
        for i in range(int(seconds * rate)):
            phase += 2 * math.pi * hz_of_time(i / rate) / rate
            v = int(amplitude * math.sin(phase))
            frames += struct.pack("<hh", v, v)
            if len(frames) >= 1 << 20:
                w.writeframes(bytes(frames))
                frames = bytearray()
        w.writeframes(bytes(frames))
