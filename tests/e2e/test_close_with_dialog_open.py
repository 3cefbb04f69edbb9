"""Closing the main window while one of its modal dialogs is open (as the
tray's Exit or a second close would): the dialog is cancelled, the program
then ends normally with exit code 0 and writes its settings file whole."""
from velmora_e2e import Velmora, check, command_id, parse_ini, probe, read_text_file, wait_for, WINDOW_CLASS

DIALOGS = ["IDM_RADIO", "IDM_JUMP_TO_TIME", "IDM_OPTIONS", "IDM_SONG_HISTORY", "IDM_SCHEDULE", "IDM_BOOKMARKS"]


def main():
    with Velmora() as app:
        for name in DIALOGS:
            app.write_ini("[Playback]\nVolume=57\n")
            app.start()
            app.wait_window()
            probe("command", WINDOW_CLASS, command_id(name))
            # Only the program under test shows dialogs in this session.
            def dialog_open():
                code, out = probe("windows")
                return any(l.split("\t")[2:3] == ["#32770"] and not l.endswith("[hidden]") for l in out.splitlines())
            wait_for(dialog_open, 20, what="the dialog of %s" % name)
            probe("close", WINDOW_CLASS)
            code = app.wait_exit(30)
            check(code == 0, "closed with the dialog of %s open, the program ended with %r" % (name, code))
            ini = parse_ini(read_text_file(app.ini_path))
            check(ini.get("Playback", {}).get("Volume") == "57", "%s: the settings file was not written whole" % name)
            print("%s: ended with 0" % name)
    print("PASS")


if __name__ == "__main__":
    main()
