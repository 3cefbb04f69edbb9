"""Closing the main window while one of its modal dialogs is open (as the
tray's Exit or a second close would): the dialog is cancelled, the program
then ends normally with exit code 0 and writes its settings file whole."""
import os

from velmora_e2e import (Velmora, check, command_id, parse_ini, probe, read_text_file, to_windows_path, wait_for,
                         write_sine_wav, WINDOW_CLASS)

DIALOGS = ["IDM_RADIO", "IDM_JUMP_TO_TIME", "IDM_OPTIONS", "IDM_SONG_HISTORY", "IDM_SCHEDULE", "IDM_BOOKMARKS"]


def main():
    with Velmora() as app:
        # Jump to Time only opens over something it can seek in.
        tone = os.path.join(app.folder, "tone.wav")
        write_sine_wav(tone, 65.0, 440.0, 3000, rate=8000)
        for name in DIALOGS:
            app.write_ini("[Playback]\nVolume=57\nShowTitleInWindow=1\n")
            playing = name == "IDM_JUMP_TO_TIME"
            app.start(*([to_windows_path(tone)] if playing else []))
            app.wait_window()
            if playing:
                def title():
                    code, out = probe("title", WINDOW_CLASS)
                    return out.strip() if code == 0 else ""
                wait_for(lambda: title().startswith("Velmora - "), 20, what="the tone's name in the title")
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
