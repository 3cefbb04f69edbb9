"""A video file played through our stand-in player library in the lib
folder: the main window grows for the picture, the status bar and title tell
the video, F11 and Escape enter and leave full screen with the style, the
rectangle and the menu bar restored (its contents are checked in-process by
video_window_test, since menus cannot be read from another process here),
stopping the video leaves full screen, and closing the window shuts the
player down."""
import os
import re
import shutil

from velmora_e2e import BIN, Velmora, check, probe, to_windows_path, wait_for

WS_POPUP_VISIBLE = 0x90000000
WS_OVERLAPPEDWINDOW = 0x00CF0000  # caption, frame, system menu, boxes
STANDIN = os.path.join(BIN, "..", "mpv-standin", "full", "libmpv-2.dll")


def geometry():
    code, out = probe("geometry", "VelmoraWindow")
    check(code == 0, "no main window to measure")
    fields = dict(item.split("=", 1) for item in out.split())
    left, top, right, bottom = (int(v) for v in fields["rect"].split(","))
    return {
        "style": int(fields["style"], 16),
        "rect": (left, top, right, bottom),
        "menu": fields["menu"] == "1",
        "status": fields.get("msctls_statusbar32"),
        "video": fields.get("Static"),
    }


def main():
    with Velmora() as app:
        os.makedirs(os.path.join(app.folder, "lib"))
        shutil.copy(STANDIN, os.path.join(app.folder, "lib", "libmpv-2.dll"))
        film = os.path.join(app.folder, "film.mkv")
        with open(film, "wb") as f:
            f.write(b"\x1aE\xdf\xa3 not decoded by the stand-in")
        calls = os.path.join(app.folder, "calls.txt")
        script = os.path.join(app.folder, "script.txt")
        with open(script, "w") as f:
            f.write("property media-title Le film\n"
                    "await loadfile 1\n"
                    "event start-file\n"
                    "event property duration DOUBLE 120\n"
                    "event property time-pos DOUBLE 3\n"
                    "event property pause FLAG 0\n"
                    "event property idle-active FLAG 0\n")
        app.write_ini("[General]\nLanguage=fr\n[Playback]\nShuffle=1\nShowTitleInWindow=1\n")
        app.start(to_windows_path(film), env={"VELMORA_MPV_STANDIN_LOG": to_windows_path(calls),
                                              "VELMORA_MPV_STANDIN_SCRIPT": to_windows_path(script)})
        app.wait_window()

        # The picture: the video window shown in a window large enough. The
        # program shows the picture and then enlarges the window: a probe
        # on a loaded machine can look in between.
        def shown_in_a_large_window():
            g = geometry()
            left, top, right, bottom = g["rect"]
            return g if g["video"] == "shown" and right - left >= 640 and bottom - top >= 400 else None
        windowed = wait_for(shown_in_a_large_window, 20, what="the video window in a window large enough for it")
        check(windowed["menu"] and windowed["status"] == "shown", "windowed layout %r" % windowed)

        # The status bar and the title tell the video.
        def status():
            code, out = probe("statusbar", "VelmoraWindow")
            parts = out.split("\n")
            return parts if code == 0 and len(parts) >= 3 and parts[2] == "Lecture | Vid\u00e9o" else None
        parts = wait_for(status, 10, what="the video's state in the status bar")
        check(parts[0] == "0:03 / 2:00", "status time %r" % parts[0])
        wait_for(lambda: probe("title", "VelmoraWindow")[1].strip() == "Velmora - Le film", 10,
                 what="the media title in the window title")

        # F11: borderless over the whole screen, no menu, no status bar.
        app.keys("F11")
        app.wait_spoken("Plein \u00e9cran")
        full = wait_for(lambda: (lambda g: g if not g["menu"] else None)(geometry()), 10, what="full screen")
        # The system adds clip-siblings to any top-level window; nothing else.
        check(full["style"] & ~0x04000000 == WS_POPUP_VISIBLE, "full screen style %08x" % full["style"])
        check(windowed["style"] & WS_OVERLAPPEDWINDOW == WS_OVERLAPPEDWINDOW, "windowed style %08x" % windowed["style"])
        check(full["rect"] == (0, 0, 1280, 1024), "full screen rectangle %r" % (full["rect"],))
        check(full["status"] == "hidden" and full["video"] == "shown", "full screen children %r" % full)

        # Escape: everything back as it was.
        app.keys("Escape")
        app.wait_spoken("Fen\u00eatr\u00e9")
        back = wait_for(lambda: (lambda g: g if g["menu"] else None)(geometry()), 10, what="the window back")
        check(back["style"] == windowed["style"], "style %08x, was %08x" % (back["style"], windowed["style"]))
        check(back["rect"] == windowed["rect"], "rectangle %r, was %r" % (back["rect"], windowed["rect"]))
        check(back["status"] == "shown", "status bar not back")

        # Stopping the video in full screen brings the window back too.
        app.keys("F11")
        wait_for(lambda: app.spoken().count("Plein \u00e9cran") == 2, 10, what="full screen a second time")
        app.keys("v")
        stopped = wait_for(lambda: (lambda g: g if g["video"] == "hidden" else None)(geometry()), 10,
                           what="the video window hidden")
        wait_for(lambda: geometry()["menu"], 10, what="the menu back after stop")
        stopped = geometry()
        check(stopped["style"] == windowed["style"], "style after stop %08x" % stopped["style"])
        check(stopped["status"] == "shown", "status bar after stop")

        # Closing shuts the player down after its event thread.
        code = app.close()
        check(code == 0, "exit code %r" % code)
        with open(calls) as f:
            lines = f.read().split("\n")
        lines = [l for l in lines if l]
        check("terminate_destroy" in lines, "player instance not destroyed")
        after = lines[lines.index("terminate_destroy") + 1:]
        check(not after, "calls after the instance was destroyed: %r" % after[:3])
        check(re.search(r"^command\tloadfile\t.*film\.mkv$", "\n".join(lines), re.M), "film not loaded")
    print("ok")


if __name__ == "__main__":
    main()
