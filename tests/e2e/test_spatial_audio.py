"""3D audio in the real program with the stand-in phonon.dll in its lib
folder: without the library, and with a create call failing, Ctrl+= shows
the reason in a "3D Audio Error" box and switches 3D audio off; with a
library that faults while processing, the fault is spoken with its step
code, the sound goes on, and the next Ctrl+= starts 3D audio again."""
import os
import re
import shutil
import tempfile
import time

from velmora_e2e import BIN, SinkRecorder, Velmora, check, probe, sound_span, wait_for, window_titled, write_sine_wav

RATE = 44100
REPORT = re.compile(r"^3D Audio crashed at step (5|9) dot 160 with exception 0xC000001D\. 120 is fill, "
                    r"130 is deinterleave, 150 is surround, 160 is binaural, 170 is done\.$")


def with_library(app, variant):
    if variant:
        lib = os.path.join(app.folder, "lib")
        os.makedirs(lib, exist_ok=True)
        shutil.copy(os.path.join(BIN, "phonon-" + variant, "phonon.dll"), os.path.join(lib, "phonon.dll"))


def start_failure(tone, variant, env, text):
    with Velmora() as app:
        with_library(app, variant)
        app.start(tone, env=env)
        app.wait_window()
        app.keys("ctrl+equal")
        box = wait_for(lambda: window_titled("3D Audio Error"), 15, what="the 3D Audio Error box")
        _, texts = probe("texts", box)
        check(text in texts, "the box says %r" % texts)
        probe("click", box, "OK")
        app.wait_spoken("3D Audio disabled")
        check("3D Audio enabled" not in app.spoken(), "3D audio was said to run: %r" % app.spoken())
        app.close()


def fault_while_playing(tone):
    with Velmora() as app:
        with_library(app, "fault_process")
        recorder = SinkRecorder(RATE, latency_ms=20)
        try:
            app.start(tone, env={"PHONON_STANDIN_FAULT": "ill"})
            app.wait_window()
            app.keys("ctrl+equal")
            app.wait_spoken("3D Audio enabled")
            report = app.wait_spoken(REPORT)
            # The sound goes on.
            mark = len(recorder.samples())
            wait_for(lambda: len(recorder.samples()) > mark + RATE, 15, what="a second of sound after the fault")
            check(sound_span(recorder.samples()[mark:], 1000), "silence after the fault")
            # At once again, and this time it stays on.
            app.keys("ctrl+equal")
            wait_for(lambda: app.spoken().count("3D Audio enabled") == 2, 10, what="3D audio enabled again")
            time.sleep(1.5)
            check(app.spoken().count(report) == 1, "another fault: %r" % app.spoken())
            mark = len(recorder.samples())
            wait_for(lambda: len(recorder.samples()) > mark + RATE // 2, 15, what="sound with 3D audio")
            check(sound_span(recorder.samples()[mark:], 1000), "silence with 3D audio on")
        finally:
            recorder.stop()
            app.close()


def main():
    folder = tempfile.mkdtemp(prefix="velmora-3d-")
    tone = os.path.join(folder, "tone.wav")
    write_sine_wav(tone, 20.0, 330.0, 8000)
    start_failure(tone, None, None, "Failed to load phonon.dll from lib\\ folder. Make sure phonon.dll is in the lib "
                  "subfolder next to Velmora.exe.")
    start_failure(tone, "fail_create", {"PHONON_STANDIN_FAIL": "effect:2"},
                  "Binaural effect (R) creation failed (error 1).")
    fault_while_playing(tone)
    print("ok")


if __name__ == "__main__":
    main()
