"""Every tempo processor ([Advanced] TempoAlgorithm 0, 1 and 2) at tempo 0
and +50 plays a real file to its very end: a 2.0 s tone that ends in a
150 ms marker at another pitch is heard in the null sink, and recorded by
the program, whole, marker included, in the time the tempo gives it and at
its pitch. Speedy runs with its nonlinear speed-up on, as it is by default:
a steady tone keeps the plain speed's length. The test command runs it on
the path real Windows takes too (its log says which path the sound output
took)."""
import os
import shutil
import tempfile
import wave

from velmora_e2e import (SinkRecorder, Velmora, check, command_id, median_tone_hz, probe, sound_span,
                         to_windows_path, wait_for, write_sine_wav, write_tone_wav)

RATE = 44100
SECONDS = 2.0
MARKER_SECONDS = 0.15
TONE_HZ = 440.0
MARKER_HZ = 1320.0
LEVEL = 1000  # of 32767: anything louder counts as sound
WINDOW = RATE // 100  # sound and marker are counted in 10 ms windows
# Of the expected length: the recording is exact; in the sink a busy
# machine's sound path may drop a few milliseconds.
RECORDED_TOLERANCE = 0.02
HEARD_TOLERANCE = 0.03
# The tone's first moment, which may be heard before the pause that opens
# it paused takes hold (then once more from the start).
HEARD_BEFORE_PAUSE = 0.1

ALGORITHMS = {0: "SoundTouch", 1: "Speedy", 2: "Signalsmith"}
TEMPOS = (0, 50)


def window_hz(samples, a, b):
    rises = [i for i in range(a + 1, b) if samples[i - 1] < 0 <= samples[i]]
    return (len(rises) - 1) * RATE / (rises[-1] - rises[0]) if len(rises) > 2 else 0.0


def facts(samples, what):
    """(seconds of sound, seconds of marker, seconds from the marker's end to
    the sound's end, tone Hz) of what was heard or recorded. Sound is counted
    in 10 ms windows: a busy machine's sound path may leave holes of silence
    in what the sink heard, and they are not the program's."""
    span = sound_span(samples, LEVEL)
    check(span is not None, "%s: no sound" % what)
    start, end = span
    windows = range(start, end - WINDOW, WINDOW)
    sound = [a for a in windows if max(abs(v) for v in samples[a:a + WINDOW]) > LEVEL]
    marker = [a for a in sound if abs(window_hz(samples, a, a + WINDOW) - MARKER_HZ) < MARKER_HZ * 0.05]
    check(marker, "%s: no marker at all" % what)
    tone_hz = median_tone_hz(samples, start, marker[0], RATE)
    return (len(sound) * WINDOW / RATE, len(marker) * WINDOW / RATE, (end - marker[-1] - WINDOW) / RATE, tone_hz)


def recorded_samples(path):
    """Channel 0 of the program's 16-bit WAV recording."""
    import array
    with wave.open(path, "rb") as w:
        check(w.getframerate() == RATE and w.getsampwidth() == 2, "recording format %r" % (w.getparams(),))
        channels = w.getnchannels()
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
    return data[::channels]


def play_and_record(algorithm, tempo, lead, media, seconds):
    """Plays a short silent lead and then the tone, which lasts about
    `seconds` at the tempo: the tone is opened paused, rewound, and played
    from its start once a recording runs. The sink's samples from the press
    of Play, and the recording's."""
    with Velmora() as app:
        folder = os.path.join(app.folder, "Recordings")
        app.write_ini("[Advanced]\nTempoAlgorithm=%d\n[Playback]\nTempo=%d\nAutoAdvance=0\n"
                      "[Speech]\nTrackChange=1\n[Recording]\nPath=%s\nTemplate=take\nFormat=0\n"
                      % (algorithm, tempo, to_windows_path(folder)))
        recorder = SinkRecorder(RATE)
        try:
            app.start(to_windows_path(lead), to_windows_path(media))
            app.wait_window()
            app.wait_output_path()
            # The end of the lead opens the tone and leaves it paused; Stop
            # rewinds it, so what a moment of playing before the pause let
            # through is played again.
            app.wait_spoken(os.path.basename(media), 20)
            probe("command", "VelmoraWindow", command_id("IDM_STOP"))
            probe("command", "VelmoraWindow", command_id("IDM_TOGGLE_RECORDING"))
            app.wait_spoken("Recording started", 20)
            heard_from = len(recorder.samples())
            probe("command", "VelmoraWindow", command_id("IDM_PLAY"))

            def ended():
                # Done once the tone has come, half of it at least, and has
                # been gone for a second.
                heard = recorder.samples()[heard_from:]
                span = sound_span(heard, LEVEL)
                return span and span[1] - span[0] > RATE * seconds / 2 and len(heard) - span[1] > RATE
            wait_for(ended, 30, what="the tone to end in the sink")
        finally:
            samples = recorder.stop()
        probe("command", "VelmoraWindow", command_id("IDM_TOGGLE_RECORDING"))
        app.wait_spoken("Recording stopped", 20)
        code = app.close()
        check(code == 0, "exit code %r" % code)
        check(os.listdir(folder) == ["take.wav"], "recordings %r" % os.listdir(folder))
        return samples[heard_from:], recorded_samples(os.path.join(folder, "take.wav"))


def main():
    folder = tempfile.mkdtemp(prefix="velmora-tempo-")
    try:
        lead = os.path.join(folder, "lead.wav")
        write_sine_wav(lead, 0.3, TONE_HZ, 0)
        media = os.path.join(folder, "tone_marker.wav")
        write_tone_wav(media, SECONDS, lambda t: TONE_HZ if t < SECONDS - MARKER_SECONDS else MARKER_HZ,
                       0.5 * 32767)
        for algorithm, name in ALGORITHMS.items():
            for tempo in TEMPOS:
                ratio = (tempo + 100) / 100.0
                want, marker_want = SECONDS / ratio, MARKER_SECONDS / ratio
                heard, recorded = play_and_record(algorithm, tempo, lead, media, want)
                bounds = {"recorded": (want * (1 - RECORDED_TOLERANCE), want * (1 + RECORDED_TOLERANCE)),
                          "heard": (want * (1 - HEARD_TOLERANCE), want * (1 + HEARD_TOLERANCE) + HEARD_BEFORE_PAUSE)}
                for what, samples in (("recorded", recorded), ("heard", heard)):
                    case = "%s at tempo %+d, %s" % (name, tempo, what)
                    seconds, marker, after, hz = facts(samples, case)
                    print("%s: %.3f s of sound, marker %.3f s ending %.3f s before the end, %.2f Hz"
                          % (case, seconds, marker, after, hz))
                    shortest, longest = bounds[what]
                    check(shortest <= seconds <= longest, "%s: %.3f s of sound, expected %.3f" % (case, seconds, want))
                    # WSOLA drops whole pieces of a sequence, a marker's start among them.
                    check(marker_want * 0.5 <= marker <= marker_want + 0.02,
                          "%s: %.3f s of marker, expected %.3f" % (case, marker, marker_want))
                    check(after <= 0.02, "%s: the sound goes on %.3f s after the marker" % (case, after))
                    check(abs(hz - TONE_HZ) <= TONE_HZ * 0.005, "%s: %.2f Hz, expected %.0f" % (case, hz, TONE_HZ))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
