"""Files opened together: the file manager starts the program once per file,
all at the same moment. The starts after the first find the single-instance
mutex before the first has made its window; they wait for it and hand their
files over, so that one window plays, with all five files in its playlist."""
import os
import subprocess
import time

from velmora_e2e import WINE, WINDOW_CLASS, Velmora, check, probe, to_windows_path, wait_for, write_sine_wav

FILES = 5


def main_windows():
    code, out = probe("windows")
    return [line for line in out.splitlines() if line.split("\t")[2:3] == [WINDOW_CLASS]]


def main():
    with Velmora() as app:
        app.write_ini("[Playback]\nRememberState=1\nBringToFront=0\n")
        paths = [os.path.join(app.folder, "track %d.wav" % n) for n in range(1, FILES + 1)]
        for path in paths:
            write_sine_wav(path, 20.0, 440.0, 8000)
        env = dict(os.environ)
        env["VELMORA_SPEECH_LOG"] = to_windows_path(app.speech_log)
        starts = [subprocess.Popen([WINE, app.exe, to_windows_path(path)], env=env, cwd=app.folder,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for path in paths]
        try:
            app.wait_window(timeout=30)
            # Every start but one hands over and ends.
            deadline = time.time() + 60
            while sum(1 for s in starts if s.poll() is None) > 1 and time.time() < deadline:
                time.sleep(0.1)
            running = [s for s in starts if s.poll() is None]
            ended = [s.returncode for s in starts if s.poll() is not None]
            check(len(running) == 1, "%d starts still run: %r" % (len(running), main_windows()))
            check(ended == [0] * (FILES - 1), "the other starts ended with %r" % ended)
            check(len(main_windows()) == 1, "main windows: %r" % main_windows())
            wait_for(lambda: "Playing" in probe("statusbar", WINDOW_CLASS)[1], 20, what="the one window playing")
            app.process = running[0]
            code = app.close()
            check(code == 0, "exit code %r" % code)
        finally:
            for s in starts:
                if s.poll() is None:
                    s.kill()
        ini = app.ini()
        playlist = ini.get("Playlist", {})
        saved = sorted(playlist.values())
        print("playlist: %r" % saved)
        check(ini.get("State", {}).get("TrackCount") == str(FILES), "TrackCount %r" % ini.get("State"))
        check(saved == sorted(to_windows_path(p) for p in paths), "the playlist holds %r" % saved)
    print("ok")


if __name__ == "__main__":
    main()
