"""A scheduled event that is due when the minute check runs: the real
Velmora.exe plays its file into the null sink, says so, and stops it when
its one-minute duration is over; the database then holds the run and the
one-time event is switched off."""
import os
import sqlite3
import time

from velmora_e2e import (SinkRecorder, Velmora, check, probe, sound_span, timer_id, to_windows_path, wait_for,
                         write_sine_wav, WINDOW_CLASS)

WM_TIMER = 0x113
TIMER_SCHEDULER = timer_id("TIMER_SCHEDULER")
RATE = 8000
LOUD = 1000


def main():
    with Velmora() as app:
        # A first run makes the database; the event is written into it as a
        # user's earlier session would have left it.
        app.start()
        app.wait_window()
        check(app.close() == 0, "the first run did not end cleanly")
        sine = os.path.join(app.folder, "show.wav")
        write_sine_wav(sine, 90.0, 440.0, 8000, rate=RATE)
        db = sqlite3.connect(os.path.join(app.folder, "Velmora.db"))
        due = int(time.time()) - 5
        db.execute("INSERT INTO scheduled_events (name, action, source_type, source_path, radio_station_id, "
                   "scheduled_time, repeat_type, enabled, last_run, duration, stop_action) "
                   "VALUES ('Radio hour', 0, 0, ?, 0, ?, 0, 1, 0, 1, 1)", (to_windows_path(sine), due))
        db.commit()
        db.close()

        recorder = SinkRecorder(rate=RATE)
        try:
            app.start()
            app.wait_window()
            # The minute check, without waiting for the minute.
            probe("post", WINDOW_CLASS, WM_TIMER, TIMER_SCHEDULER, 0)
            app.wait_spoken("Scheduled event: Radio hour", 20)
            started = time.time()
            wait_for(lambda: sound_span(recorder.samples(), LOUD), 20, what="the event's sound in the sink")
            app.wait_spoken("Scheduled playback ended", 120)
            ended = time.time()
            check(ended - started >= 50, "stopped after %.0f s of a one-minute event" % (ended - started))
            # A second of what the sink plays after the stop.
            heard = len(recorder.samples())
            wait_for(lambda: len(recorder.samples()) > heard + RATE, 10, what="a second more from the sink")
        finally:
            samples = recorder.stop()
        span = sound_span(samples, LOUD)
        check(span is not None, "nothing was heard")
        first, last = span
        check(last - first >= 50 * RATE, "the sound lasted %.1f s" % ((last - first) / RATE))
        check(sound_span(samples[-RATE // 2:], LOUD) is None, "the sink is not silent after the stop")
        check(app.close() == 0, "the second run did not end cleanly")

        db = sqlite3.connect(os.path.join(app.folder, "Velmora.db"))
        enabled, last_run = db.execute("SELECT enabled, last_run FROM scheduled_events").fetchone()
        db.close()
        check(enabled == 0, "the one-time event is still enabled")
        check(last_run >= due, "last_run %r" % last_run)
    print("ok")


if __name__ == "__main__":
    main()
