"""The listening place and the session's settings survive the ends that
never destroy the window. Windows ending the session sends
WM_QUERYENDSESSION and WM_ENDSESSION and then ends the process: sent here
while a file plays at about 3:00, with a setting changed that nothing saves
sooner (the seek unit), before the process is killed; the next start goes on
from there with that setting. A kill after playing without any key loses at
most the period of the place's saves: the test sends that timer's message
instead of waiting half a minute for it."""
import os
import re
import tempfile

from velmora_e2e import Velmora, WINDOW_CLASS, check, command_id, probe, timer_id, to_windows_path, wait_for, \
    write_long_tone

WM_QUERYENDSESSION = 0x0011
WM_ENDSESSION = 0x0016
WM_TIMER = 0x0113
ENDSESSION_LOGOFF = 0x80000000
IDM_SEEK_FORWARD = command_id("IDM_SEEK_FORWARD")
TIMER_SAVE_PLACE = timer_id("TIMER_SAVE_PLACE")
SECONDS = 300
SETTINGS = ("[Playback]\nRememberState=1\nRememberPosMinutes=1\nAutoAdvance=0\n"
            "[Movement]\nSeek5s=1\nSeek1m=1\nCurrentSeek=1\n")
MINUTE_UNIT = "4"  # [Movement] CurrentSeek of the 1-minute unit


def elapsed():
    """The elapsed seconds the status bar shows, None before a file plays."""
    code, out = probe("statusbar", WINDOW_CLASS)
    m = re.match(r"(\d+):(\d\d) / ", out) if code == 0 else None
    return int(m.group(1)) * 60 + int(m.group(2)) if m else None


def send(message, wparam, lparam):
    code, out = probe("send", WINDOW_CLASS, message, wparam, lparam)
    check(code == 0, "the window did not answer message %#x" % message)
    return int(out.strip())


def play_to(app, media, seconds, choose_unit):
    """Starts the file and moves it to about `seconds` with the minute unit
    (chosen with the key when choose_unit, else already the saved one);
    returns where it then plays."""
    app.start(to_windows_path(media))
    app.wait_window()
    wait_for(lambda: (elapsed() or 0) >= 1, 20, what="the file to play")
    if choose_unit:
        app.keys("period")
        app.wait_spoken("1 minute")
    for _ in range(seconds // 60):
        probe("command", WINDOW_CLASS, IDM_SEEK_FORWARD)
    return wait_for(lambda: elapsed() if (elapsed() or 0) >= seconds else None, 10, what="the place %d s" % seconds)


def saved_place(app):
    return float(app.ini().get("State", {}).get("LastPosition", "-1"))


def restart_place(app):
    """Starts again without arguments: where the saved item goes on (its
    first elapsed time other than 0:00)."""
    app.start()
    app.wait_window()
    place = wait_for(elapsed, 20, what="the restored item to play")
    code = app.close()
    check(code == 0, "exit code %r after the restart" % code)
    return place


def test_session_end(media):
    with Velmora() as app:
        app.write_ini(SETTINGS)
        play_to(app, media, 180, True)
        check(send(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == 1, "the window refused the end of the session")
        at = elapsed()
        send(WM_ENDSESSION, 1, ENDSESSION_LOGOFF)
        # Windows ends the process once the message is answered.
        app.kill()
        saved = saved_place(app)
        print("the session ended at %d s; saved %.2f s" % (at, saved))
        check(at - 1 <= saved <= at + 2, "LastPosition %.2f after the session ended at %d s" % (saved, at))
        seek = app.ini().get("Movement", {}).get("CurrentSeek")
        check(seek == MINUTE_UNIT, "the seek unit chosen in the session was lost (CurrentSeek %r)" % seek)
        again = restart_place(app)
        check(saved - 1 <= again <= saved + 4, "the next start went on at %d s, the session ended at %.2f" %
              (again, saved))
        check(app.ini().get("Movement", {}).get("CurrentSeek") == MINUTE_UNIT, "the next start lost the seek unit")


def test_kill_after_playing(media):
    with Velmora() as app:
        app.write_ini(SETTINGS.replace("CurrentSeek=1", "CurrentSeek=" + MINUTE_UNIT))
        play_to(app, media, 60, False)
        wait_for(lambda: (elapsed() or 0) >= 70, 20, what="70 s of play")
        # What the 30-second timer does by itself, at once.
        probe("post", WINDOW_CLASS, WM_TIMER, TIMER_SAVE_PLACE, 0)
        wait_for(lambda: saved_place(app) >= 69, 10, what="the place in the settings file")
        at = elapsed()
        app.kill()
        again = restart_place(app)
        print("killed at %d s; went on at %d s" % (at, again))
        check(at - 30 <= again <= at + 4, "killed at %d s, the next start went on at %d s" % (at, again))


def main():
    folder = tempfile.mkdtemp(prefix="velmora-place-")
    media = os.path.join(folder, "audiobook.wav")
    write_long_tone(media, SECONDS)
    test_session_end(media)
    test_kill_after_playing(media)
    print("ok")


if __name__ == "__main__":
    main()
