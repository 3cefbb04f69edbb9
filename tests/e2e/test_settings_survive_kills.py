"""The settings file survives a kill at any moment. With a playlist of
20,000 saved entries, the real program is closed and killed (kill -9) at a
random moment of its exit, many times: every time the file left behind is
either the old one or the new one, complete, never empty or partial. And a
change the user makes is in the file a moment later, so a crash well after
it loses nothing."""
import random
import time

from velmora_e2e import Velmora, check, parse_ini, probe, read_text_file, wait_for, WINDOW_CLASS

TRACKS = 20000
KILLS = 12


def write_old_file(app):
    lines = ["[Playback]", "RememberState=1", "Volume=57", "[State]", "TrackCount=%d" % TRACKS, "CurrentTrack=0",
             "[Playlist]"]
    lines += ["Track%d=C:\\nowhere\\track %05d.mp3" % (i, i) for i in range(TRACKS)]
    app.write_ini("\n".join(lines) + "\n")


def check_complete(app, attempt):
    with open(app.ini_path, "rb") as f:
        raw = f.read()
    check(len(raw) > 0, "kill %d left an empty settings file" % attempt)
    ini = parse_ini(read_text_file(app.ini_path))
    check(ini.get("Playback", {}).get("Volume") == "57", "kill %d: Volume %r" % (attempt, ini.get("Playback")))
    check(ini.get("State", {}).get("TrackCount") == str(TRACKS), "kill %d: TrackCount %r" % (attempt, ini.get("State")))
    playlist = ini.get("Playlist", {})
    check(len(playlist) == TRACKS, "kill %d: %d of %d playlist entries" % (attempt, len(playlist), TRACKS))
    check(playlist.get("Track%d" % (TRACKS - 1)) == "C:\\nowhere\\track %05d.mp3" % (TRACKS - 1),
          "kill %d: the last entry is %r" % (attempt, playlist.get("Track%d" % (TRACKS - 1))))
    return raw.startswith(b"\xff\xfe")


def main():
    rng = random.Random(20261216)
    new_files = 0
    with Velmora() as app:
        for attempt in range(KILLS):
            write_old_file(app)
            app.start()
            app.wait_window()
            probe("close", WINDOW_CLASS)
            time.sleep(rng.uniform(0.0, 0.6))
            app.kill()
            if check_complete(app, attempt):
                new_files += 1
        print("%d kills: %d left the new file, %d the old one, none a broken one" % (KILLS, new_files, KILLS - new_files))

        # A change is saved by itself a moment later: a crash after that
        # loses nothing.
        write_old_file(app)
        app.start()
        app.wait_window()
        app.keys("ctrl+Down")
        def saved_volume():
            ini = parse_ini(read_text_file(app.ini_path))
            return ini.get("Playback", {}).get("Volume") == "55"
        wait_for(saved_volume, 10, interval=0.2, what="the new volume in the settings file")
        app.kill()
        check(saved_volume(), "the volume change was lost to the crash")
        check(len(parse_ini(read_text_file(app.ini_path)).get("Playlist", {})) == TRACKS, "the playlist was lost")
    print("PASS")


if __name__ == "__main__":
    main()
