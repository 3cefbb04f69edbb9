"""RememberState and the effect settings across a restart: play a file for
some seconds, switch the echo on, close; start again without arguments and
hear the same position spoken, with the playlist, the echo and its value
kept in the settings file."""
import os
import re
import tempfile
import time

from velmora_e2e import Velmora, check, fail, to_windows_path, write_long_tone

SECONDS = 75


def spoken_seconds(app, after, timeout=15):
    """Presses Ctrl+Shift+E (again each second until the file plays) and
    returns the elapsed time it speaks, in seconds."""
    pattern = re.compile(r"^(?:(\d+):)?(\d+):(\d\d)$")

    def heard():
        for text in app.spoken()[after:]:
            m = pattern.match(text)
            if m:
                return int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + int(m.group(3))
        return None
    deadline = time.time() + timeout
    while time.time() < deadline:
        app.keys("ctrl+shift+e")
        seconds = wait_for_quietly(heard, 1.0)
        if seconds is not None:
            return seconds
    fail("no elapsed time spoken (heard: %r)" % app.spoken()[-5:])


def wait_for_quietly(predicate, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value is not None:
            return value
        time.sleep(0.05)
    return None


def main():
    folder = tempfile.mkdtemp(prefix="velmora-resume-")
    media = os.path.join(folder, "long tone.wav")
    write_long_tone(media, SECONDS)
    with Velmora() as app:
        app.write_ini("[Playback]\nRememberState=1\nRememberPosMinutes=1\nAutoAdvance=0\n"
                      "[DSPParams]\nEchoDelay=750\n")
        app.start(to_windows_path(media))
        app.wait_window()
        # Playing once the elapsed time moves.
        deadline = time.time() + 20
        while spoken_seconds(app, len(app.spoken())) < 6:
            if time.time() > deadline:
                fail("the file does not play (heard %r)" % app.spoken()[-5:])
            time.sleep(0.5)
        before = len(app.spoken())
        first = spoken_seconds(app, before)
        check(6 <= first <= 40, "position before closing: %r s (heard %r)" % (first, app.spoken()))
        before = len(app.spoken())
        app.keys("ctrl+6")
        app.wait_spoken("Echo enabled")
        code = app.close()
        check(code == 0, "exit code %r" % code)

        ini = app.ini()
        check(ini.get("State", {}).get("TrackCount") == "1", "TrackCount: %r" % ini.get("State"))
        check(ini.get("Playlist", {}).get("Track0") == to_windows_path(media), "Track0: %r" % ini.get("Playlist"))
        saved = float(ini["State"]["LastPosition"])
        check(first <= saved <= first + 5, "LastPosition %r after hearing %r s" % (saved, first))
        check(ini.get("DSPEffects", {}).get("Echo") == "1", "Echo: %r" % ini.get("DSPEffects"))
        check(ini.get("DSPParams", {}).get("EchoDelay") == "750.00", "EchoDelay: %r" % ini.get("DSPParams"))

        os.remove(app.speech_log)
        app.start()
        app.wait_window()
        again = spoken_seconds(app, 0)
        check(saved - 1 <= again <= saved + 4, "restarted at %r s, saved %r" % (again, saved))
        code = app.close()
        check(code == 0, "second exit code %r" % code)
    print("ok")


if __name__ == "__main__":
    main()
