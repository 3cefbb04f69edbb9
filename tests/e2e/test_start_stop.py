"""A plain start and close: the log gets its start and stop lines, the
settings file is written whole as UTF-16, the exit code is 0."""
import os
import re

from velmora_e2e import Velmora, check, log_path, read_text_file, parse_ini


def main():
    log = log_path()
    before = open(log, "rb").read() if os.path.exists(log) else b""
    with Velmora() as app:
        # An older ANSI file with a value outside ASCII is kept and converted.
        app.write_ini("[Recording]\nPath=C:\\Musique\\\u00e9t\u00e9\n[Playback]\nVolume=250\n")
        app.start()
        hwnd, title = app.wait_window()
        check(title == "Velmora", "window title %r" % title)
        code = app.close()
        check(code == 0, "exit code %r" % code)
        with open(app.ini_path, "rb") as f:
            raw = f.read()
        check(raw.startswith(b"\xff\xfe"), "the settings file was not rewritten as UTF-16LE")
        ini = parse_ini(read_text_file(app.ini_path))
        check(ini["Recording"]["Path"] == "C:\\Musique\\\u00e9t\u00e9", "path became %r" % ini["Recording"]["Path"])
        check(ini["Playback"]["Volume"] == "100", "volume written as %r" % ini["Playback"]["Volume"])
        check(ini["Movement"]["Seek5s"] == "1", "Seek5s missing")
    added = open(log, "rb").read()[len(before):].decode("utf-8")
    lines = added.split("\r\n")
    stamp = r"\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] "
    check(any(re.fullmatch(stamp + r"\[INIT\] Velmora logger started", l) for l in lines), "no start line in %r" % added)
    check(any(re.fullmatch(stamp + r"\[EXIT\] Velmora logger stopped", l) for l in lines), "no stop line in %r" % added)
    print("ok")


if __name__ == "__main__":
    main()
