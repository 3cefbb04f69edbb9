"""The real Velmora.exe updating itself from a loopback release service over
verified TLS: the automatic check finds a newer build, speaks it and asks in
a task dialog; Yes downloads the setup program through redirects with the
progress dialog, starts it with /SILENT and closes the program. A portable
copy offered a zip archive writes update.bat, starts it hidden and closes;
under Wine (no PowerShell) the script's unpacking fails, so it keeps the
archive, leaves the program's folder as it was and removes itself."""
import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from velmora_e2e import BIN, Velmora, check, command_id, probe, to_windows_path, wait_for, wine_run

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FEED = "/repos/brightfold/Velmora/releases"


class ReleaseService:
    """tools/release_server.py in a folder of its own, its authority trusted."""

    def __init__(self):
        self.state = tempfile.mkdtemp(prefix="velmora-releases-")
        self.process = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "release_server.py"), self.state],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.state, "port")
        wait_for(lambda: os.path.exists(port_file), 30, what="the release service")
        self.port = int(open(port_file).read())
        r = wine_run([os.path.join(BIN, "trust_root.exe"), to_windows_path(os.path.join(self.state, "ca.der"))])
        check(r.returncode == 0, "the test authority could not be trusted")
        self.serial = 0

    def url(self, target):
        return "https://localhost:%d%s" % (self.port, target)

    def serve(self, routes):
        """routes: target -> dict(body=bytes, status=..., location=..., delay_ms=..., chunk=...)."""
        out = {}
        for target, route in routes.items():
            route = dict(route)
            body = route.pop("body", b"")
            self.serial += 1
            path = os.path.join(self.state, "body-%d.bin" % self.serial)
            with open(path, "wb") as f:
                f.write(body)
            route["body_file"] = path
            out[target] = route
        with open(os.path.join(self.state, "routes.json.tmp"), "w") as f:
            json.dump(out, f)
        os.replace(os.path.join(self.state, "routes.json.tmp"), os.path.join(self.state, "routes.json"))

    def targets(self):
        log = os.path.join(self.state, "requests.log")
        if not os.path.exists(log):
            return []
        return [json.loads(line)["target"] for line in open(log) if line.strip()]

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.state, ignore_errors=True)


def release(assets):
    """A release list whose newest release is 1.30 with the given assets."""
    return json.dumps([
        {"tag_name": "v1.30", "name": "Velmora 1.30", "body": "**Version:** 1.30\r\n{fixes}", "assets": assets},
        {"tag_name": "v1.24", "body": "", "assets": []},
    ]).encode()


def asset(name, url, data):
    return {"name": name, "browser_download_url": url, "digest": "sha256:" + hashlib.sha256(data).hexdigest()}


def own_windows(title):
    """hwnds of visible top-level windows with that title."""
    code, out = probe("windows")
    found = []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) >= 4 and parts[3] == title and not line.endswith("[hidden]"):
            found.append(parts[0])
    return found


def press(title, button, timeout=30):
    hwnd = wait_for(lambda: (own_windows(title) or [None])[0], timeout, what="the window %r" % title)
    code, texts = probe("texts", hwnd)
    wait_for(lambda: probe("click", hwnd, button)[0] == 0, 10, what="pressing %s in %r" % (button, title))
    return texts


def setup_program(service):
    """A release with a setup program only: a portable copy takes it."""
    with Velmora() as app:
        started = os.path.join(app.folder, "started.txt")
        setup = open(os.path.join(BIN, "args_recorder.exe"), "rb").read()
        service.serve({
            FEED: {"body": release([asset("Velmora-1.30-Setup.exe", service.url("/dl/1"), setup)])},
            "/dl/1": {"status": 302, "location": service.url("/dl/2")},
            "/dl/2": {"status": 301, "location": "/dl/Velmora-1.30-Setup.exe"},
            "/dl/Velmora-1.30-Setup.exe": {"body": setup, "chunk": 32768, "delay_ms": 10},
        })
        app.start(env={"VELMORA_ENDPOINT_RELEASES_API": service.url(""),
                       "VELMORA_STANDIN_LOG": to_windows_path(started)})
        app.wait_window()
        # The automatic check, a few seconds after start.
        texts = press("Update Available", "Yes", timeout=40)
        check("A new version of Velmora is available!" in texts, "prompt texts %r" % texts)
        check("Latest version: 1.30" in texts, "prompt texts %r" % texts)
        app.wait_spoken("Update available. 1.30")
        wait_for(lambda: os.path.exists(started) and "/SILENT" in open(started, encoding="utf-8").read(), 60,
                 what="the setup program to start with /SILENT")
        line = open(started, encoding="utf-8").read()
        check("Velmora-Setup-" in line, "started %r" % line)
        code = app.wait_exit(30)
        check(code == 0, "exit code %r after starting the setup program" % code)
        check(service.targets()[-3:] == ["/dl/1", "/dl/2", "/dl/Velmora-1.30-Setup.exe"],
              "requests %r" % service.targets())


def archive(service):
    """A portable copy offered a zip archive, from the menu command."""
    temp_folders = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "Temp"))
    before = set()
    for folder in temp_folders:
        before |= set(glob.glob(os.path.join(folder, "Velmora-update-*.zip")))
    with Velmora() as app:
        app.write_ini("[Playback]\nCheckForUpdates=0\n")
        program = open(app.exe, "rb").read()
        package = b"PK\x05\x06" + b"\0" * 18  # an empty archive; its unpacking fails under Wine anyway
        service.serve({
            FEED: {"body": release([asset("Velmora-1.30-win64.zip", service.url("/dl/Velmora-1.30-win64.zip"),
                                          package),
                                    asset("Velmora-1.30-linux.zip", service.url("/dl/linux.zip"), b"x")])},
            "/dl/Velmora-1.30-win64.zip": {"body": package},
        })
        app.start(env={"VELMORA_ENDPOINT_RELEASES_API": service.url("")})
        app.wait_window()
        probe("command", "VelmoraWindow", command_id("IDM_CHECK_UPDATES"))
        press("Update Available", "Yes")
        code = app.wait_exit(60)
        check(code == 0, "exit code %r after starting the update script" % code)
        script = os.path.join(app.folder, "update.bat")
        # The script removes itself at its end; the archive stays.
        wait_for(lambda: not os.path.exists(script), 60, what="the update script to run and remove itself")
        check(open(app.exe, "rb").read() == program, "the program was changed")
        check(not os.path.exists(os.path.join(app.folder, "update_temp")), "update_temp was left behind")
        after = set()
        for folder in temp_folders:
            after |= set(glob.glob(os.path.join(folder, "Velmora-update-*.zip")))
        kept = after - before
        check(len(kept) == 1, "archives kept: %r" % sorted(kept))
        check(open(kept.pop(), "rb").read() == package, "the kept archive is not the downloaded one")
        check("/dl/linux.zip" not in service.targets(), "the archive for another system was fetched")
        # The old program was started again (unless it met the closing one's
        # single-instance lock); it is closed here.
        code, _ = probe("find", "VelmoraWindow", 10000)
        if code == 0:
            probe("close", "VelmoraWindow")
        check(probe("gone", "VelmoraWindow", 20000)[0] == 0, "the restarted program did not close")


def main():
    service = ReleaseService()
    try:
        setup_program(service)
        archive(service)
    finally:
        service.stop()
    print("ok")


if __name__ == "__main__":
    main()
