"""The French interface end to end: with Language=fr in the settings file
the real window's menu is French throughout, with its ids and shortcuts, every
kind of spoken announcement comes out in French (a switched state, a
filled-in format, a label with its value, a fallback, a confirmation), and the
status bar shows its French state word."""
import os
import re

from velmora_e2e import Velmora, check, probe, to_windows_path, wait_for, write_sine_wav, WINDOW_CLASS

# Menu captions that read the same in both languages.
SAME_IN_FRENCH = {"&YouTube...\tCtrl+Y", "&Radio...\tCtrl+R", "&Podcasts...\tCtrl+Shift+P", "Pa&use\tC"}


def menu_items():
    """(depth, id, caption with its shortcut) of every item but separators."""
    code, out = probe("menu", WINDOW_CLASS)
    check(code == 0, "no menu could be read")
    items = []
    for line in out.split("\n"):
        parts = line.split("\t")
        if len(parts) >= 3 and parts[0].isdigit():
            caption = "\t".join(p for p in parts[2:] if p != "[checked]")
            items.append((int(parts[0]), parts[1], caption))
    check(items, "the menu was read with no items")
    return items


def english_menu():
    with Velmora() as app:
        app.write_ini("[General]\nLanguage=en\n")
        app.start()
        app.wait_window()
        items = menu_items()
        check(app.close() == 0, "the English run did not end cleanly")
    return items


def check_french_menu(english, french):
    check(len(english) == len(french), "%d English menu items, %d French" % (len(english), len(french)))
    for (depth, id_, caption), (fdepth, fid, fcaption) in zip(english, french):
        check((depth, id_) == (fdepth, fid), "item %r moved: %r" % (caption, (fdepth, fid, fcaption)))
        check(caption.partition("\t")[2] == fcaption.partition("\t")[2],
              "shortcut of %r lost in %r" % (caption, fcaption))
        check((caption == fcaption) == (caption in SAME_IN_FRENCH), "%r shows as %r in French" % (caption, fcaption))


def main():
    english = english_menu()
    with Velmora() as app:
        path = os.path.join(app.folder, "ton.wav")
        write_sine_wav(path, 65.0, 440, 3000, rate=8000)
        app.write_ini("[General]\nLanguage=fr\n"
                      "[Playback]\nShuffle=0\nRepeatMode=0\nVolumeStep=2\nVolume=100\n"
                      "[Speech]\nTrackChange=0\nVolume=1\n")
        app.start(to_windows_path(path))
        app.wait_window()
        check_french_menu(english, menu_items())

        def state_part():
            code, out = probe("statusbar", WINDOW_CLASS)
            parts = out.strip().split("\n") if code == 0 else []
            return parts[2] if len(parts) >= 3 else ""
        wait_for(lambda: state_part() == "Lecture", 20, what="the status bar to say Lecture (now %r)" % state_part())

        cases = [
            ("h", "Lecture al\u00e9atoire activ\u00e9e"),
            ("e", "R\u00e9p\u00e9ter la piste"),
            ("ctrl+Down", "Volume 98 %"),
            ("u", "Son coup\u00e9"),
            ("u", "Son r\u00e9tabli"),
            ("0", "Nom du fichier : ton.wav"),
            ("2", "Aucun artiste"),
            ("8", re.compile(r"^\d+ (kbit/s|bits), 8000 Hz, st\u00e9r\u00e9o$")),
            ("9", "Dur\u00e9e : 1 minutes, 5 secondes"),
            ("m", "Signet ajout\u00e9"),
        ]
        for key, expected in cases:
            heard = len(app.spoken())
            app.keys(key)
            wait_for(lambda: len(app.spoken()) > heard, 10, what="an announcement after %s" % key)
            said = app.spoken()[heard]
            matches = expected.search(said) if isinstance(expected, re.Pattern) else said == expected
            check(matches, "%s: heard %r, expected %r" % (key, said, expected))

        code, out = probe("statusbar", WINDOW_CLASS)
        check(out.strip().split("\n")[1] == "Vol: 98%", "volume part %r" % out)
        check(app.close() == 0, "the program did not end cleanly")
    print("ok")


if __name__ == "__main__":
    main()
