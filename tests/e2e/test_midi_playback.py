"""A MIDI file on the command line, played through the configured SoundFont
(a looped sine written here: A4 is exactly 440 Hz), is heard in the null
sink at its pitch and for its length, with and without sinc interpolation.
Without a SoundFont the open fails with a box that says why."""
import math
import os
import shutil
import struct
import tempfile
import time

from velmora_e2e import (SinkRecorder, Velmora, check, fail, median_tone_hz, probe, sound_span, to_windows_path,
                         wait_for)

RATE = 44100
NOTE_SECONDS = 2.0
LEVEL = 1000  # of 32767: anything louder counts as sound
LOOP = 2205   # 22 cycles of the sine: 440 Hz at 44.1 kHz


def chunk(tag, body):
    data = tag + struct.pack("<I", len(body)) + body
    return data + (b"\0" if len(body) % 2 else b"")


def write_sine_font(path):
    """One preset, one instrument, one looped sine sample on key 69, with a
    release of a quarter second."""
    words = [int(round(0.5 * 32767 * math.sin(2 * math.pi * 22 * i / LOOP))) for i in range(3 * LOOP)]
    smpl = struct.pack("<%dh" % (len(words) + 46), *(words + [0] * 46))
    name = lambda n: n.encode().ljust(20, b"\0")
    shdr = name("sine") + struct.pack("<IIIIIBbHH", 0, len(words), LOOP, 2 * LOOP, RATE, 69, 0, 0, 1)
    shdr += name("EOS") + b"\0" * 26
    gen = lambda oper, amount: struct.pack("<Hh", oper, amount)
    igen = gen(54, 1) + gen(38, -2400) + gen(53, 0) + gen(0, 0)
    ibag = struct.pack("<HH", 0, 0) + struct.pack("<HH", 3, 0)
    inst = name("sine") + struct.pack("<H", 0) + name("EOI") + struct.pack("<H", 1)
    pgen = gen(41, 0) + gen(0, 0)
    pbag = struct.pack("<HH", 0, 0) + struct.pack("<HH", 1, 0)
    phdr = name("Sine") + struct.pack("<HHHIII", 0, 0, 0, 0, 0, 0) + name("EOP") + struct.pack("<HHHIII", 0, 0, 1, 0, 0, 0)
    mods = b"\0" * 10
    info = b"INFO" + chunk(b"ifil", struct.pack("<HH", 2, 1)) + chunk(b"INAM", b"Sine\0")
    sdta = b"sdta" + chunk(b"smpl", smpl)
    pdta = (b"pdta" + chunk(b"phdr", phdr) + chunk(b"pbag", pbag) + chunk(b"pmod", mods) + chunk(b"pgen", pgen) +
            chunk(b"inst", inst) + chunk(b"ibag", ibag) + chunk(b"imod", mods) + chunk(b"igen", igen) +
            chunk(b"shdr", shdr))
    with open(path, "wb") as f:
        f.write(chunk(b"RIFF", b"sfbk" + chunk(b"LIST", info) + chunk(b"LIST", sdta) + chunk(b"LIST", pdta)))


def write_note_midi(path):
    """A4 at full velocity for two seconds at 120 bpm (480 ticks a beat)."""
    ticks = int(NOTE_SECONDS * 960)
    delta = bytes([0x80 | (ticks >> 7), ticks & 0x7F])
    track = b"\x00\x90\x45\x7f" + delta + b"\x80\x45\x00" + b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)


def sounding_seconds(samples, level, window=441):
    """How long the sound stood above level, counted in 10 ms windows, so
    that a gap a busy machine leaves in Wine's output does not count as
    length."""
    loud = 0
    for i in range(0, len(samples) - window, window):
        if max(abs(v) for v in samples[i:i + window:4]) > level:
            loud += 1
    return loud * window / RATE


def play_and_record(media, font, sinc):
    with Velmora() as app:
        app.write_ini("[MIDI]\nSoundFont=%s\nSincInterp=%d\n[Playback]\nAutoAdvance=0\n" % (to_windows_path(font), sinc))
        recorder = SinkRecorder(RATE)
        try:
            app.start(to_windows_path(media))
            app.wait_window()
            # Done once sound has come and has been gone for a second.
            deadline = time.time() + 30
            while True:
                samples = recorder.samples()
                span = sound_span(samples, LEVEL)
                if span and len(samples) - span[1] > RATE:
                    break
                if time.time() > deadline:
                    fail("sinc %d: no end of sound in the recording (%s)" % (sinc, span))
                time.sleep(0.2)
        finally:
            samples = recorder.stop()
        code = app.close()
        check(code == 0, "exit code %r" % code)
    return samples


def no_font_box(media):
    with Velmora() as app:
        app.write_ini("[MIDI]\nSoundFont=\n")
        app.start(to_windows_path(media))
        app.wait_window()

        def error_box():
            _, out = probe("windows")
            for line in out.splitlines():
                parts = line.split("\t")
                if len(parts) >= 4 and parts[2] == "#32770" and parts[3] == "Velmora":
                    _, text = probe("texts", parts[0])
                    if "note.mid" in text:
                        return parts[0], text
            return None
        box, text = wait_for(error_box, 30, what="the box of the failed open")
        check("Cannot play file:" in text and "Required codec is not available." in text, "box text: %r" % text)
        probe("click", box, "OK")
        code = app.close()
        check(code == 0, "exit code %r" % code)


def main():
    folder = tempfile.mkdtemp(prefix="velmora-midi-")
    try:
        media = os.path.join(folder, "note.mid")
        font = os.path.join(folder, "sine.sf2")
        write_note_midi(media)
        write_sine_font(font)
        for sinc in (0, 1):
            samples = play_and_record(media, font, sinc)
            start, end = sound_span(samples, LEVEL)
            seconds = sounding_seconds(samples[start:end + 1], LEVEL)
            # The note and the first few milliseconds of its release; a busy
            # machine may drop a few of Wine's periods from the sink.
            check(NOTE_SECONDS - 0.15 <= seconds <= NOTE_SECONDS + 0.15,
                  "sinc %d: %.3f s of sound, expected about %.1f" % (sinc, seconds, NOTE_SECONDS))
            hz = median_tone_hz(samples, start, end, RATE)
            check(abs(hz - 440.0) <= 440.0 * 0.005, "sinc %d: %.2f Hz, expected 440" % (sinc, hz))
            print("sinc %d: %.3f s of sound over %.3f s, %.2f Hz" % (sinc, seconds, (end - start) / RATE, hz))
        no_font_box(media)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
