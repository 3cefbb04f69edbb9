"""[Advanced] TempoAlgorithm 1 (Speedy) and 2 (Signalsmith): a real file
played at tempo +100 into the null sink takes half its length and keeps its
pitch, as recorded from the sink's monitor."""
import os
import shutil
import tempfile
import time

from velmora_e2e import SinkRecorder, Velmora, check, fail, median_tone_hz, sound_span, to_windows_path, write_sine_wav

RATE = 44100
SECONDS = 4.0
HZ = 440.0
LEVEL = 1000  # of 32767: anything louder counts as sound


def write_sine(path):
    write_sine_wav(path, SECONDS, HZ, 0.5 * 32767, RATE)


def play_and_record(algorithm, media, tempo):
    with Velmora() as app:
        # The nonlinear speed-up hurries a steady tone beyond the plain
        # speed; the exact duration is checked without it.
        app.write_ini("[Advanced]\nTempoAlgorithm=%d\n[Playback]\nTempo=%d\nAutoAdvance=0\n"
                      "[Speedy]\nNonlinearSpeedup=0\n" % (algorithm, tempo))
        recorder = SinkRecorder(RATE)
        try:
            app.start(to_windows_path(media))
            app.wait_window()
            # Done once sound has come and has been gone for a second.
            recorder.wait_for_end_of_sound(LEVEL, 1.0)
        finally:
            samples = recorder.stop()
        code = app.close()
        check(code == 0, "exit code %r" % code)
        check(app.ini()["Advanced"]["TempoAlgorithm"] == str(algorithm), "TempoAlgorithm not kept")
    return samples


def main():
    folder = tempfile.mkdtemp(prefix="velmora-tempo-")
    try:
        media = os.path.join(folder, "sine440.wav")
        write_sine(media)
        for algorithm in (1, 2):
            samples = play_and_record(algorithm, media, 100)
            start, end = sound_span(samples, LEVEL)
            seconds = (end - start) / RATE
            check(1.85 <= seconds <= 2.1, "algorithm %d: %.3f s of sound, expected about 2" % (algorithm, seconds))
            hz = median_tone_hz(samples, start, end, RATE)
            check(abs(hz - HZ) <= HZ * 0.005, "algorithm %d: %.2f Hz, expected %.0f" % (algorithm, hz, HZ))
            print("algorithm %d: %.3f s of sound, %.2f Hz" % (algorithm, seconds, hz))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
