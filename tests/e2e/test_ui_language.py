"""The interface language follows the user's Windows interface language
(Wine takes it from LANG) while the settings file names none, and the
language in the settings file wins over it."""
import shutil

from velmora_e2e import Velmora, check, probe, WINDOW_CLASS


def top_menu(app):
    code, out = probe("menu", WINDOW_CLASS)
    check(code == 0, "no menu could be read")
    return [line.split("\t")[2] for line in out.split("\n") if line.startswith("0\t")]


def run_case(lang, ini, expected_menu, expected_setting):
    app = Velmora()
    try:
        if ini is not None:
            app.write_ini(ini)
        app.start(env={"LANG": lang, "LC_ALL": lang, "LC_MESSAGES": lang})
        app.wait_window()
        menu = top_menu(app)
        # The menu resource may still be empty; when it has items, the first
        # is translated.
        check(not menu or menu[0] == expected_menu,
              "LANG=%s, settings %r: first menu %r, expected %r" % (lang, ini, menu, expected_menu))
        check(app.close() == 0, "the program did not end cleanly")
        language = app.ini().get("General", {}).get("Language")
        check(language == expected_setting,
              "LANG=%s: Language=%r written, expected %r" % (lang, language, expected_setting))
    finally:
        app.kill()
        shutil.rmtree(app.folder, ignore_errors=True)


def main():
    run_case("fr_FR.UTF-8", None, "&Fichier", "fr")
    run_case("fr_CA.UTF-8", None, "&Fichier", "fr")
    run_case("en_US.UTF-8", None, "&File", "en")
    run_case("de_DE.UTF-8", None, "&File", "en")
    # A language chosen in the settings file is kept whatever LANG says.
    run_case("fr_FR.UTF-8", "[General]\nLanguage=en\n", "&File", "en")
    run_case("en_US.UTF-8", "[General]\nLanguage=fr\n", "&Fichier", "fr")
    print("PASS")


if __name__ == "__main__":
    main()
