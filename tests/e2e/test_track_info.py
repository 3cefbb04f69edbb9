"""Spoken track information, window title and status bar of the real
program: a WAV with an ID3v1.1 record is opened from the command line and
the digit keys are pressed."""
import os
import struct
import time

from velmora_e2e import Velmora, check, probe, wait_for, to_windows_path, WINDOW_CLASS


def id3v1(title, artist, album, year, comment, track, genre):
    def field(text, width):
        return text.encode("latin-1")[:width].ljust(width, b"\0")
    return (b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
            field(comment, 28) + b"\0" + bytes([track, genre]))


def wav(seconds, rate=8000):
    frames = int(seconds * rate)
    data = b"".join(struct.pack("<h", 800 if (i // 9) % 2 else -800) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    with Velmora() as app:
        path = os.path.join(app.folder, "old tag.wav")
        with open(path, "wb") as f:
            f.write(wav(65.0) + id3v1("Caf\u00e9", "Old Band", "Old Album", "1987", "Old note", 7, 52))
        app.write_ini("[Speech]\nTrackChange=0\n[Playback]\nShowTitleInWindow=1\n")
        app.start(to_windows_path(path))
        app.wait_window()

        def title():
            code, out = probe("title", WINDOW_CLASS)
            return out.strip() if code == 0 else ""
        wait_for(lambda: title() == "Velmora - Old Band - Caf\u00e9", 20, what="window title (now %r)" % title())

        cases = [
            ("0", "Filename: old tag.wav"),
            ("1", "Old Band - Caf\u00e9"),
            ("2", "Artist: Old Band"),
            ("3", "Album: Old Album"),
            ("4", "Year: 1987"),
            ("5", "Track: 7"),
            ("6", "Genre: Electronic"),
            ("7", "Comment: Old note"),
            ("9", "Duration: 1 minutes, 5 seconds"),
        ]
        for key, expected in cases:
            app.keys(key)
            app.wait_spoken(expected, timeout=10)

        code, out = probe("statusbar", WINDOW_CLASS)
        check(code == 0, "no status bar: %r" % out)
        parts = out.strip().split("\n")
        check(len(parts) >= 3, "status bar parts %r" % parts)
        check(parts[0].endswith(" / 1:05"), "time part %r" % parts[0])
        check(parts[1].startswith("Vol: "), "volume part %r" % parts[1])
        check(parts[2] in ("Playing", "Paused"), "state part %r" % parts[2])
        app.close()
    print("ok")


if __name__ == "__main__":
    main()
