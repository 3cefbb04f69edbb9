"""The Open URL dialog, driven by real keys: Ctrl+U shows it, the typed URL
becomes the playlist and is opened (a closed local port, so the open fails
and its box names the URL)."""
import subprocess

from velmora_e2e import Velmora, check, probe, wait_for, window_titled

URL = "http://127.0.0.1:9/velmora-test.mp3"


def main():
    with Velmora() as app:
        app.start()
        app.wait_window()
        app.keys("ctrl+u")
        dialog = wait_for(lambda: window_titled("Open URL"), 15, what="the Open URL dialog")
        code, texts = probe("texts", dialog)
        check("Enter stream &URL (http/https):" in texts, "dialog controls: %r" % texts)
        subprocess.run(["xdotool", "type", "--delay", "20", URL], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for(lambda: not window_titled("Open URL"), 10, what="the dialog to close")

        def error_box():
            box = window_titled("Velmora")
            if not box:
                return None
            _, text = probe("texts", box)
            return box if URL in text else None
        box = wait_for(error_box, 30, what="the box of the failed open naming the URL")
        probe("click", box, "OK")
        code = app.close()
        check(code == 0, "exit code %r" % code)
    print("ok")


if __name__ == "__main__":
    main()
