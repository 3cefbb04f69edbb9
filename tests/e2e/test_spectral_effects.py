"""Centre cancel and the convolution reverb heard in the null sink, switched
and stepped from the keyboard: a centred tone vanishes at +100 %, comes back
when centre cancel is off and at a tenth at 90 %; a click through a FLAC
impulse response with impulses at 0 and 0.5 s comes back one partition
(1024 frames) and one partition plus 0.5 s late, and alone once the
convolution is off."""
import math
import os
import struct
import subprocess
import tempfile
import time
import wave

from velmora_e2e import SinkRecorder, Velmora, check, to_windows_path, wait_for, write_sine_wav

RATE = 44100


def rms(samples, start, end):
    part = samples[start:end]
    return math.sqrt(sum(s * s for s in part) / max(1, len(part)))


def level_after(app, recorder, key, spoken, settle=1.5, window=0.4):
    """Presses a key, waits for its announcement and for the sound to settle,
    and gives the level of the last `window` seconds."""
    app.keys(key)
    app.wait_spoken(spoken)
    time.sleep(settle)
    samples = recorder.samples()
    return rms(samples, len(samples) - int(window * RATE), len(samples))


def write_wav(path, frames, channels=2):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<" + "h" * channels, *([v] * channels)) for v in frames))


def centre_cancel(folder):
    tone = os.path.join(folder, "centre.wav")
    write_sine_wav(tone, 12.0, 440.0, 8000)
    with Velmora() as app:
        app.write_ini("[Playback]\nVolume=100\n[DSPEffects]\nCenterCancel=1\n[DSPParams]\nCenterCancel=100\n")
        recorder = SinkRecorder(RATE, latency_ms=20)
        try:
            app.start(tone)
            app.wait_window()
            time.sleep(2.0)
            samples = recorder.samples()
            removed = rms(samples, len(samples) - int(0.4 * RATE), len(samples))
            heard = level_after(app, recorder, "ctrl+0", "Center Cancel disabled")
            check(heard > 4000, "the tone is not heard without centre cancel (level %.0f)" % heard)
            check(removed < heard * 0.03, "the centred tone was not removed: %.0f against %.0f" % (removed, heard))
            again = level_after(app, recorder, "ctrl+0", "Center Cancel enabled", settle=0.5)
            app.keys("bracketright")
            app.wait_spoken("Center Cancel 100%")
            tenth = level_after(app, recorder, "Down", "Center Cancel 90%")
            check(0.05 * heard < tenth < 0.2 * heard, "at 90 %% the tone is at %.0f of %.0f" % (tenth, heard))
        finally:
            recorder.stop()
            app.close()


def click_events(samples, level):
    """(index, peak) of each click: loud samples closer than 200 apart are one."""
    events = []
    for i, s in enumerate(samples):
        if abs(s) < level:
            continue
        if events and i - events[-1][2] < 200:
            start, peak, _ = events[-1]
            events[-1] = (start, max(peak, abs(s)), i)
        else:
            events.append((i, abs(s), i))
    return [(start, peak) for start, peak, _ in events]


def convolution(folder):
    # Clicks every 1.5 s from 1 s on.
    frames = [0] * int(10 * RATE)
    for k in range(6):
        at = int((1.0 + 1.5 * k) * RATE)
        frames[at] = 20000
    clicks = os.path.join(folder, "clicks.wav")
    write_wav(clicks, frames)
    ir_frames = [0] * (RATE // 2 + 10)
    ir_frames[0] = 32767
    ir_frames[RATE // 2] = 16384
    ir_wav = os.path.join(folder, "ir.wav")
    write_wav(ir_wav, ir_frames, channels=1)
    ir = os.path.join(folder, "ir.flac")
    subprocess.run(["sox", ir_wav, ir], check=True)
    with Velmora() as app:
        app.write_ini("[Playback]\nVolume=100\n[DSPEffects]\nConvolution=1\nConvolutionIR=%s\n"
                      "[DSPParams]\nConvolutionMix=50\nConvolutionGain=0\n" % to_windows_path(ir))
        recorder = SinkRecorder(RATE, latency_ms=20)
        try:
            app.start(clicks)
            app.wait_window()
            # The first click and its two echoes.
            wait_for(lambda: len(click_events(recorder.samples(), 3000)) >= 3, 15, what="the first click's echoes")
            events = click_events(recorder.samples(), 3000)[:3]
            offsets = [e[0] - events[0][0] for e in events]
            check(abs(offsets[1] - 1024) <= 3 and abs(offsets[2] - (1024 + RATE // 2)) <= 3,
                  "echoes at %r frames after the click" % offsets)
            dry, wet, late = (e[1] for e in events)
            check(abs(dry - wet) < 0.15 * dry and abs(late - wet / 2) < 0.15 * wet,
                  "levels of the click and its echoes: %r" % [dry, wet, late])

            # Off: the next click is alone and at full level.
            app.keys("ctrl+minus")
            app.wait_spoken("Convolution disabled")
            mark = len(recorder.samples()) + int(0.7 * RATE)
            wait_for(lambda: len(recorder.samples()) > mark + int(1.6 * RATE), 15, what="a click after switching off")
            later = [e for e in click_events(recorder.samples(), 3000) if e[0] > mark][:2]
            check(len(later) >= 1, "no click heard after switching off")
            check(later[0][1] > 1.6 * dry, "the click after switching off is at %d (with the effect %d)"
                  % (later[0][1], dry))
            check(len(later) < 2 or later[1][0] - later[0][0] > 10000,
                  "a click still echoes after switching off: %r" % later)
            app.keys("bracketright")
        finally:
            recorder.stop()
            app.close()


def main():
    folder = tempfile.mkdtemp(prefix="velmora-spectral-")
    centre_cancel(folder)
    convolution(folder)
    print("ok")


if __name__ == "__main__":
    main()
