"""The real program plays a WAV into the null sink: sound comes out, stops
on Stop and comes back on Play. A second start hands two files over; the
running instance replaces its playlist by them and plays the first. The
test command runs it on the path real Windows takes too (its log says which
path the sound output took)."""
import os
import time

from velmora_e2e import SinkRecorder, Velmora, check, command_id, probe, to_windows_path, wait_for, write_sine_wav

IDM_STOP = command_id("IDM_STOP")
IDM_PLAY = command_id("IDM_PLAY")
RATE = 44100


def write_tone(path, seconds, hz=440.0):
    write_sine_wav(path, seconds, hz, 12000, RATE)


def loud_blocks(samples):
    """One flag per 50 ms block of the recording: clearly above silence."""
    block = RATE // 20
    return [max((abs(x) for x in samples[i:i + block]), default=0) > 2000
            for i in range(0, len(samples) - block + 1, block)]


def phases(flags):
    """Seconds of sound before the longest silence inside the sound, that
    silence, and the sound after it."""
    loud = [i for i, f in enumerate(flags) if f]
    if not loud:
        return 0.0, 0.0, 0.0
    first, last = loud[0], loud[-1]
    best_start, best_len, run_start = first, 0, None
    for i in range(first, last + 1):
        if not flags[i]:
            run_start = i if run_start is None else run_start
            if i - run_start + 1 > best_len:
                best_start, best_len = run_start, i - run_start + 1
        else:
            run_start = None
    before = sum(flags[first:best_start])
    after = sum(flags[best_start + best_len:last + 1])
    return before / 20.0, best_len / 20.0, after / 20.0


def test_sound_stops_and_resumes():
    with Velmora() as app:
        tone = os.path.join(app.folder, "tone.wav")
        write_tone(tone, 30.0)
        app.write_ini("[Playback]\nVolume=100\n")
        recorder = SinkRecorder(RATE)
        try:
            app.start(to_windows_path(tone))
            app.wait_window()
            app.wait_output_path()
            wait_for(lambda: "Playing" in probe("statusbar", "VelmoraWindow")[1], 20, what="Playing in the status bar")
            time.sleep(3.0)
            probe("command", "VelmoraWindow", IDM_STOP)
            wait_for(lambda: "Stopped" in probe("statusbar", "VelmoraWindow")[1], 10, what="Stopped in the status bar")
            time.sleep(3.0)
            probe("command", "VelmoraWindow", IDM_PLAY)
            wait_for(lambda: "Playing" in probe("statusbar", "VelmoraWindow")[1], 10, what="Playing again")
            time.sleep(3.0)
        finally:
            samples = recorder.stop()
        app.close()
        # The recording's own time, not the wall clock: the recorder starts
        # a little late, and under Wine up to ~0.8 s of a playback may be
        # missing from it. Each phase lasted 3 s; ask for well under that.
        before, silence, after = phases(loud_blocks(samples))
        check(before >= 1.0, "only %.2f s of sound before Stop" % before)
        check(silence >= 2.0, "the longest silence inside the sound is %.2f s: Stop did not stop it" % silence)
        check(after >= 1.0, "only %.2f s of sound after Play" % after)


def test_second_start_hands_over_a_batch():
    with Velmora() as app:
        names = ["first.wav", "second.wav", "third.wav"]
        paths = [os.path.join(app.folder, n) for n in names]
        for p in paths:
            write_tone(p, 20.0)
        app.write_ini("[Playback]\nLoadFolder=0\nBringToFront=0\nRememberState=1\n")
        app.start(to_windows_path(paths[0]))
        app.wait_window()
        app.wait_output_path()
        wait_for(lambda: "first.wav" in probe("title", "VelmoraWindow")[1], 20, what="the first file in the title")
        time.sleep(0.5)  # well past the 300 ms in which starts join the first playlist

        second = Velmora(folder=app.folder, keep=True)
        code = second.run(to_windows_path(paths[1]), to_windows_path(paths[2]), timeout=30)
        check(code == 0, "the second start ended with %r" % code)
        wait_for(lambda: "second.wav" in probe("title", "VelmoraWindow")[1], 15, what="the handed-over first file playing")
        wait_for(lambda: "Playing" in probe("statusbar", "VelmoraWindow")[1], 10, what="Playing")

        # The batch replaced the playlist: the saved state lists both files.
        app.close()
        ini = app.ini()
        state, playlist = ini.get("State", {}), ini.get("Playlist", {})
        check(state.get("TrackCount") == "2", "TrackCount %r" % state.get("TrackCount"))
        check(state.get("CurrentTrack") == "0", "CurrentTrack %r" % state.get("CurrentTrack"))
        check(playlist.get("Track0", "").endswith("second.wav") and playlist.get("Track1", "").endswith("third.wav"),
              "saved playlist %r" % playlist)


if __name__ == "__main__":
    test_sound_stops_and_resumes()
    test_second_start_hands_over_a_batch()
    print("ok")
