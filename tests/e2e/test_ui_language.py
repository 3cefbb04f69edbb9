"""The interface language follows the user's Windows interface language
(Wine takes it from LANG) while the settings file names none, and the
language in the settings file wins over it."""
import shutil

from velmora_e2e import Velmora, check, probe, WINDOW_CLASS


def top_menu(app):
    code, out = probe("menu", WINDOW_CLASS)
    check(code == 0, "no menu could be read")
    menu = [line.split("\t")[2] for line in out.split("\n") if line.startswith("0\t")]
    check(menu, "the menu was read with no items")
    return menu


def run_case(lang, ini, expected_menu, expected_setting):
    app = Velmora()
    try:
        if ini is not None:
            app.write_ini(ini)
        app.start(env={"LANG": lang, "LC_ALL": lang, "LC_MESSAGES": lang})
        app.wait_window()
        menu = top_menu(app)
        # The video menu's French caption is the translation tables' own.
        shown = [caption for caption in menu if caption not in ("&Video", "&Vid\u00e9o")]
        check(len(menu) == 4 and shown == expected_menu,
              "LANG=%s, settings %r: menus %r, expected %r" % (lang, ini, menu, expected_menu))
        code = app.close()
        check(code == 0, "the program did not end cleanly: exit code %r" % code)
        language = app.ini().get("General", {}).get("Language")
        check(language == expected_setting,
              "LANG=%s: Language=%r written, expected %r" % (lang, language, expected_setting))
    finally:
        app.kill()
        shutil.rmtree(app.folder, ignore_errors=True)


MENUS_EN = ["&File", "&Playback", "&Help"]
MENUS_FR = ["&Fichier", "&Lecture", "&Aide"]


def main():
    run_case("fr_FR.UTF-8", None, MENUS_FR, "fr")
    run_case("fr_CA.UTF-8", None, MENUS_FR, "fr")
    run_case("en_US.UTF-8", None, MENUS_EN, "en")
    run_case("de_DE.UTF-8", None, MENUS_EN, "en")
    # A language chosen in the settings file is kept whatever LANG says.
    run_case("fr_FR.UTF-8", "[General]\nLanguage=en\n", MENUS_EN, "en")
    run_case("en_US.UTF-8", "[General]\nLanguage=fr\n", MENUS_FR, "fr")
    print("PASS")


if __name__ == "__main__":
    main()
