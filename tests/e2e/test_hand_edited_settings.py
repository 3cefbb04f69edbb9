"""A settings file edited by hand: every count claims two thousand million
entries and the decimals say nan and inf. The program still starts at once,
the binding and the preset that are there work, P opens the preset popup at
once, and the decimals are written back as numbers."""
from velmora_e2e import Velmora, check, popup_menu_shown, raw_keys, wait_for

HUGE = "2000000000"

INI = """[Playback]
Shuffle=0
RememberState=1
Tempo=inf
[Advanced]
EQBassFreq=nan
[DSPParams]
EQBass=inf
[Hotkeys]
Enabled=1
Count={huge}
Hotkey0=3,84,36
[Presets]
Count={huge}
Name0=Calm
[Preset_Calm]
Pitch=nan
Tempo=-inf
[State]
TrackCount={huge}
CurrentTrack=0
""".format(huge=HUGE)


def main():
    with Velmora() as app:
        app.write_ini(INI)
        app.start()
        # The harness's own deadline: a start that reads two thousand million
        # keys one by one never gets there.
        app.wait_window(timeout=20)

        # Ctrl+Alt+T, the one binding there is: Toggle Shuffle.
        app.keys("ctrl+alt+t")
        app.wait_spoken("Shuffle on")

        app.keys("p")
        wait_for(popup_menu_shown, 10, what="the preset popup")
        raw_keys("Down", "Return")
        app.wait_spoken("Loaded preset Calm")

        check(app.close() == 0, "the program did not end cleanly")
        ini = app.ini()
        playback, advanced = ini.get("Playback", {}), ini.get("Advanced", {})
        check(playback.get("Pitch") == "0.0" and playback.get("Tempo") == "0.0",
              "the preset's decimals were written back as %r" % playback)
        check(advanced.get("EQBassFreq") == "0.0", "EQBassFreq was written back as %r" % advanced.get("EQBassFreq"))
        check(ini.get("DSPParams", {}).get("EQBass") == "0.00",
              "EQBass was written back as %r" % ini.get("DSPParams", {}).get("EQBass"))
        # Nothing to restore was there: the saved playlist is empty.
        check(ini.get("State", {}).get("TrackCount") == "0", "[State] holds %r" % ini.get("State"))
    print("ok")


if __name__ == "__main__":
    main()
