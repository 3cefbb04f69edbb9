"""System-wide hotkeys and the tray on the real Velmora.exe: a binding from
the settings file runs its command when its keys are pressed, and the
window hides to the tray with Ctrl+H and comes back from the icon."""
from velmora_e2e import Velmora, check, probe, wait_for, WINDOW_CLASS

MSG_TRAY_NOTIFY = 0x400 + 10
WM_LBUTTONDBLCLK = 0x203


def main_window_hidden():
    code, out = probe("windows")
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) >= 3 and parts[2] == WINDOW_CLASS:
            return line.endswith("[hidden]")
    return None


def main():
    with Velmora() as app:
        # Ctrl+Alt+T (MOD_CONTROL | MOD_ALT, 'T') bound to Toggle Shuffle.
        app.write_ini("[Playback]\nShuffle=0\nMinimizeToTray=1\n[Hotkeys]\nEnabled=1\nCount=1\nHotkey0=3,84,36\n")
        app.start()
        app.wait_window()
        app.keys("ctrl+alt+t")
        app.wait_spoken("Shuffle on")

        # Ctrl+H: hidden to the tray; a double-click on the icon brings it back.
        app.keys("ctrl+h")
        wait_for(lambda: main_window_hidden() is True, 10, what="the window to hide")
        probe("post", WINDOW_CLASS, MSG_TRAY_NOTIFY, 1, WM_LBUTTONDBLCLK)
        wait_for(lambda: main_window_hidden() is False, 10, what="the window to come back")

        app.keys("ctrl+alt+t")
        wait_for(lambda: "Shuffle off" in app.spoken(), 10, what="Shuffle off")
        check(app.close() == 0, "the program did not end cleanly")
        ini = app.ini()
        check(ini["Hotkeys"]["Hotkey0"] == "3,84,36", "the binding was changed: %r" % ini["Hotkeys"])
    print("ok")


if __name__ == "__main__":
    main()
