"""Effect presets through the real popup and dialog: P opens the popup
(with nothing saved only the grayed line and the save item), the dialog keeps
a cleaned name, the preset is written to the settings file, loaded back with
the volume kept, and deleted from the popup's submenu."""
import subprocess

from velmora_e2e import (Velmora, check, parse_ini, popup_menu_shown, raw_keys, read_text_file, wait_for,
                         window_titled)

TYPED = "  Rock [live] = 1  "
NAME = "Rock _live_ _ 1"


def open_popup(app):
    app.keys("p")
    wait_for(popup_menu_shown, 10, what="the preset popup")


def main():
    with Velmora() as app:
        app.write_ini("[Playback]\nVolume=70\nPitch=0\n[Speech]\nVolume=1\n")
        app.start()
        app.wait_window()

        # Nothing saved: a grayed line, which Return cannot choose.
        open_popup(app)
        raw_keys("Down", "Return")
        raw_keys("Escape")
        wait_for(lambda: not popup_menu_shown(), 10, what="the popup to close")

        # Pitch into the walk, then save: the popup's save item opens the dialog.
        app.keys("ctrl+2")
        app.wait_spoken("Pitch enabled")
        app.keys("bracketright")
        app.wait_spoken("Pitch +0 semitones")
        open_popup(app)
        raw_keys("s")
        dialog = wait_for(lambda: window_titled("Save Effect Preset"), 15, what="the Save Effect Preset dialog")
        subprocess.run(["xdotool", "type", "--delay", "20", TYPED], check=True)
        raw_keys("Return")
        app.wait_spoken("Saved preset " + NAME)
        wait_for(lambda: not window_titled("Save Effect Preset"), 10, what="the dialog to close")
        check(app.spoken()[:3] == ["Pitch enabled", "Pitch +0 semitones", "Saved preset " + NAME],
              "the grayed line did something: %r" % app.spoken())
        ini = parse_ini(read_text_file(app.ini_path))
        check(ini.get("Presets") == {"Count": "1", "Name0": NAME}, "[Presets] holds %r" % ini.get("Presets"))
        section = ini.get("Preset_" + NAME, {})
        check(section.get("Pitch") == "0.0000" and section.get("Param1") == "0.000000" and "Param0" not in section
              and section.get("StreamEnabled1") == "1",
              "the preset section holds %r" % section)

        # Another pitch, then the preset back: the pitch returns, the volume stays.
        app.keys("Up")
        app.wait_spoken("Pitch +1 semitones")
        open_popup(app)
        raw_keys("Down", "Return")
        app.wait_spoken("Loaded preset " + NAME)
        app.keys("Up")
        app.wait_spoken("Pitch +1 semitones")
        said = app.spoken()
        check(said.count("Pitch +1 semitones") == 2, "the pitch was not restored: %r" % said)

        # Delete from the submenu.
        open_popup(app)
        raw_keys("d", "Return")
        app.wait_spoken("Deleted preset " + NAME)
        code = app.close()
        check(code == 0, "exit code %r" % code)
        ini = app.ini()
        check(ini.get("Presets", {}).get("Count") == "0", "[Presets] after deleting: %r" % ini.get("Presets"))
        check("Preset_" + NAME not in ini, "the preset section is still there")
        check(ini["Playback"]["Volume"] == "70", "the volume changed: %r" % ini["Playback"].get("Volume"))
    print("ok")


if __name__ == "__main__":
    main()
