"""Real key presses on the main window reach their commands: the transcript
says what each did, and File > Exit saves the
settings like the close box."""
from velmora_e2e import Velmora, check, command_id, probe, wait_for

EXIT_COMMAND = command_id("IDM_EXIT")


def main():
    with Velmora() as app:
        app.write_ini("[Playback]\nShuffle=0\nRepeatMode=0\nVolumeStep=2\nVolume=100\n[Speech]\nVolume=1\n")
        app.start()
        app.wait_window()

        # H: shuffle, spoken.
        app.keys("h")
        app.wait_spoken("Shuffle on")

        # E cycles the repeat mode, Ctrl+Down lowers the volume.
        app.keys("e")
        app.wait_spoken("Repeat track")
        app.keys("ctrl+Down")
        app.wait_spoken("Volume 98%")
        app.keys("e")
        app.wait_spoken("Repeat all")
        said = app.spoken()
        check(said == ["Shuffle on", "Repeat track", "Volume 98%", "Repeat all"],
              "heard %r" % said)

        # H again: off, then on once more.
        app.keys("h")
        app.wait_spoken("Shuffle off")
        app.keys("h")
        wait_for(lambda: app.spoken().count("Shuffle on") == 2, 10, what="Shuffle on a second time")

        # File > Exit runs the full shutdown: the settings are written.
        probe("command", "VelmoraWindow", EXIT_COMMAND)
        code = app.wait_exit(20)
        check(code == 0, "exit code %r" % code)
        ini = app.ini()
        check(ini["Playback"]["Shuffle"] == "1", "Shuffle saved as %r" % ini["Playback"].get("Shuffle"))
        check(ini["Playback"]["RepeatMode"] == "2", "RepeatMode saved as %r" % ini["Playback"].get("RepeatMode"))
        check(ini["Playback"]["Volume"] == "98", "Volume saved as %r" % ini["Playback"].get("Volume"))
    print("ok")


if __name__ == "__main__":
    main()
