"""Output-device switches in the real program, as a user makes them (A, the
popup, Return): while a file plays each switch goes on from the place heard,
with no gap longer than the device's own start and no scrap of the file's
beginning, and Speak Elapsed afterwards gives the time due; while it is
paused a switch makes no sound at all, and Play goes on from the place.
The file is a rising tone, so its pitch tells the place. The test command
runs it on the path real Windows takes too (its log says which path the
sound output took)."""
import os
import re
import tempfile
import time

from velmora_e2e import SinkRecorder, Velmora, check, engine_devices, median_tone_hz, popup_menu_shown, raw_keys, \
    wait_for, write_tone_wav

RATE = 44100
F0, SLOPE = 300.0, 150.0  # Hz at the start, Hz per second: the start is far below any later place
SECONDS = 40.0
LEVEL = 1000
# A silence this long (30 ms) parts the sound: a switch leaves far more, while
# a busy machine may leave holes of 10 to 20 ms in what the sink hears.
GAP = RATE * 3 // 100
MOST_GAP = 0.35  # the device's own start, with room for a busy machine
DEVICE = "VelmoraNullSink"  # the default sink's own device, recorded here


def place_at(samples, start, end):
    return (median_tone_hz(samples, start, end, RATE, windows=4) - F0) / SLOPE


def hz_at(samples, start, frames):
    """The pitch of the few milliseconds from `start`, from rising zero crossings."""
    rises = [i for i in range(start + 1, start + frames) if samples[i - 1] < 0 <= samples[i]]
    return (len(rises) - 1) * RATE / (rises[-1] - rises[0]) if len(rises) > 2 else 0.0


def stretches(samples, since=0, level=LEVEL):
    """The stretches of sound (first, last) parted by silences of GAP or more."""
    found, first, quiet = [], None, 0
    for i in range(since, len(samples)):
        if abs(samples[i]) > level:
            if first is None:
                first = i
            last, quiet = i, 0
        elif first is not None:
            quiet += 1
            if quiet >= GAP:
                found.append((first, last))
                first = None
    if first is not None:
        found.append((first, last))
    return found


def sounded_for(recorder, since, seconds):
    """Whether the recording since `since` holds a stretch of sound this long."""
    return any(b - a > seconds * RATE for a, b in stretches(recorder.samples(), since))


def elapsed_seconds(text):
    m = re.fullmatch(r"(\d+):(\d\d)", text)
    check(m, "Speak Elapsed said %r" % text)
    return int(m.group(1)) * 60 + int(m.group(2))


def speak_elapsed(app):
    before = len(app.spoken())
    app.keys("ctrl+shift+e")
    wait_for(lambda: len(app.spoken()) > before, 10, what="Speak Elapsed")
    return time.time(), elapsed_seconds(app.spoken()[-1])


def popup_line_of(name):
    """How far down the device popup a device is: it lists the enabled
    devices in the engine's order."""
    devices, _, listing = engine_devices()
    enabled = sorted(number for number, flags in devices.values() if flags & 1)
    check(name in devices, "no device %r in:\n%s" % (name, listing))
    return enabled.index(devices[name][0]) + 1


def switch(app, line):
    switched = app.spoken().count("Switched to " + DEVICE)
    app.keys("a")
    wait_for(popup_menu_shown, 10, what="the device popup")
    raw_keys(*(["Down"] * line + ["Return"]))
    wait_for(lambda: app.spoken().count("Switched to " + DEVICE) > switched, 15, what="the switch to be said")


def main():
    folder = tempfile.mkdtemp(prefix="velmora-switches-")
    tone = os.path.join(folder, "rising.wav")
    write_tone_wav(tone, SECONDS, lambda t: F0 + SLOPE * t, 0.4 * 32767, RATE)
    line = popup_line_of(DEVICE)
    recorder = SinkRecorder(RATE, latency_ms=20)
    try:
        with Velmora() as app:
            app.start(tone)
            app.wait_window()
            app.wait_output_path()
            wait_for(lambda: sounded_for(recorder, 0, 2.0), 20, what="two seconds of sound")

            # Playing: three switches, a second of sound after each.
            said_at, said = speak_elapsed(app)
            mark = len(recorder.samples())
            for _ in range(3):
                switch(app, line)
                heard_from = len(recorder.samples())
                wait_for(lambda: sounded_for(recorder, heard_from, 1.0), 15, what="a second of sound after a switch")
            now_at, now = speak_elapsed(app)
            due = said + (now_at - said_at)
            print("Speak Elapsed: %d s, then %d s %.1f s later (%.1f s due)" % (said, now, now_at - said_at, due))
            check(abs(now - due) <= 1.5, "after the switches Speak Elapsed said %d s where %.1f s were due" % (now, due))

            playing = recorder.samples()
            parts = stretches(playing, mark)
            check(len(parts) >= 4, "the switches left no gap in the sound: %r" % parts)
            for (a0, a1), (b0, b1) in zip(parts, parts[1:]):
                gap = (b0 - a1) / RATE
                check(b1 - b0 > RATE // 5, "a scrap of %.3f s of sound after a switch" % ((b1 - b0) / RATE))
                left = place_at(playing, a1 - RATE // 10, a1)
                arrived = place_at(playing, b0, b0 + RATE // 10)
                print("gap of %.3f s from the place %.2f s to %.2f s" % (gap, left, arrived))
                check(gap <= MOST_GAP, "a switch left %.3f s of silence" % gap)
                check(abs(arrived - left) < 0.3, "a switch moved the place from %.2f s to %.2f s" % (left, arrived))
                # Its first milliseconds are already from the place, not from the file's start
                # (the first 10 ms that hold a tone: a few milliseconds may come before a hole).
                first_hz = next((hz for hz in (hz_at(playing, b0 + k * GAP // 3, GAP // 3) for k in range(5)) if hz),
                                0.0)
                check(abs(first_hz - (F0 + SLOPE * arrived)) < 0.25 * (F0 + SLOPE * arrived),
                      "a switch began with %.0f Hz, the file's start, before the place" % first_hz)

            # Paused: the switches make no sound, and Play goes on from the place.
            app.keys("space")
            recorder.wait_for_end_of_sound(LEVEL, 0.3)
            paused = recorder.samples()
            last = stretches(paused)[-1][1]
            left = place_at(paused, last - RATE // 10, last)
            mark = len(paused)
            # Several: a scrap would only be heard when the mixing thread came
            # between the reopened stream's start and its pause.
            for _ in range(6):
                switch(app, line)
            quiet_from = len(recorder.samples())
            wait_for(lambda: len(recorder.samples()) - quiet_from > RATE // 2, 10, what="half a second more")
            # Even a few milliseconds of the file's start would show: the sink is silent otherwise.
            check(not stretches(recorder.samples(), mark, level=100), "a switch while paused was heard")
            app.keys("space")
            wait_for(lambda: sounded_for(recorder, mark, 0.2), 15, what="sound after Play")
            resumed = recorder.samples()
            first = stretches(resumed, mark)[0][0]
            arrived = place_at(resumed, first, first + RATE // 10)
            print("paused at the place %.2f s, went on from %.2f s" % (left, arrived))
            check(abs(arrived - left) < 0.3, "Play after the switches went on from %.2f s, not %.2f s" % (arrived, left))
            app.close()
    finally:
        recorder.stop()
    print("ok")


if __name__ == "__main__":
    main()
