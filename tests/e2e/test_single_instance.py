"""Single instance: what a second start sends to the running one, and when
it runs on its own instead."""
import os
import shutil
import time

from velmora_e2e import BIN, WINE, Velmora, check, probe, to_windows_path, wait_for


def start_spy(folder, exe_name):
    """Starts the stand-in for a running instance from folder/exe_name."""
    spy_exe = os.path.join(folder, exe_name)
    shutil.copy(os.path.join(BIN, "copydata_spy.exe"), spy_exe)
    record = os.path.join(folder, "received.txt")
    import subprocess
    proc = subprocess.Popen([WINE, spy_exe, to_windows_path(record), "60000"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: os.path.exists(record) and "ready" in open(record, encoding="utf-8").read(), 20,
             what="the spy window")
    return proc, record


def received(record):
    lines = open(record, encoding="utf-8").read().splitlines()
    return [line.split("\t") for line in lines if line != "ready"]


def stop_spy(proc):
    probe("close", "VelmoraWindow")
    try:
        proc.wait(timeout=10)
    except Exception:
        proc.kill()


def expected_record(dw, path):
    return [str(dw), str((len(path.encode("utf-16-le")) // 2 + 1) * 2), path + "\\0"]


def test_hand_over_to_same_program():
    with Velmora() as app:
        # The spy runs from the very file the second start will run from:
        # start it as Velmora.exe, then put the real program in its place.
        os.unlink(app.exe)
        spy, record = start_spy(app.folder, "Velmora.exe")
        try:
            os.replace(os.path.join(app.folder, "Velmora.exe"), os.path.join(app.folder, "spy-copy.exe"))
            shutil.copy(os.path.join(BIN, "Velmora.exe"), app.exe)
            music = os.path.join(app.folder, "music")
            os.makedirs(music)
            for name in ("one.mp3", "two é.mp3"):
                open(os.path.join(music, name), "wb").close()
            # A relative path, a missing file and a path with a non-ASCII name.
            code = app.run("music\\one.mp3", to_windows_path(os.path.join(music, "missing.mp3")),
                           to_windows_path(os.path.join(music, "two é.mp3")), timeout=20)
            check(code == 0, "second start ended with %r" % code)
            got = received(record)
            want = [expected_record(1, to_windows_path(os.path.join(music, "one.mp3"))),
                    expected_record(2, to_windows_path(os.path.join(music, "two é.mp3")))]
            check(got == want, "received %r, expected %r" % (got, want))

            # No arguments, multiple instances off: nothing is sent, exit 0.
            code = app.run(timeout=20)
            check(code == 0, "second start without arguments ended with %r" % code)
            check(received(record) == want, "a start without arguments sent %r" % received(record)[2:])

            # Multiple instances on: files still go to the running instance.
            app.write_ini("[Playback]\nAllowMultipleInstances=1\n")
            code = app.run(to_windows_path(os.path.join(music, "one.mp3")), timeout=20)
            check(code == 0, "hand-over with multiple instances on ended with %r" % code)
            check(len(received(record)) == 3 and received(record)[2][0] == "1",
                  "with multiple instances on, received %r" % received(record))
        finally:
            stop_spy(spy)


def count_main_windows():
    code, out = probe("windows")
    return sum(1 for line in out.splitlines() if line.split("\t")[2:3] == ["VelmoraWindow"])


def test_other_program_gets_nothing():
    """A window of the main class that belongs to another program gets no
    files; the start goes on as a normal instance."""
    with Velmora() as app:
        spy, record = start_spy(app.folder, "impostor.exe")
        try:
            song = os.path.join(app.folder, "song.mp3")
            open(song, "wb").close()
            app.start(to_windows_path(song))
            wait_for(lambda: count_main_windows() >= 2, 20, what="a second main window")
            check(app.process.poll() is None, "the start ended instead of running on its own")
            check(received(record) == [], "the impostor received %r" % received(record))
        finally:
            app.kill()
            stop_spy(spy)


def test_multiple_instances_without_arguments():
    with Velmora() as first:
        first.write_ini("[Playback]\nAllowMultipleInstances=1\n")
        first.start()
        first.wait_window()
        second = Velmora(folder=first.folder, keep=True)
        second.start()
        try:
            wait_for(lambda: count_main_windows() >= 2, 20, what="a second independent window")
            check(second.process.poll() is None, "the second instance ended")
        finally:
            second.kill()
            first.close()


if __name__ == "__main__":
    test_hand_over_to_same_program()
    test_other_program_gets_nothing()
    test_multiple_instances_without_arguments()
    print("ok")
