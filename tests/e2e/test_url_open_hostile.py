"""Opening a URL never freezes the window. The real program opens, at start,
a saved URL from servers that misbehave (one that never answers, one that
drips even its headers, a redirect loop, headers and then nothing, a body at
a byte a second); throughout, the window answers WM_NULL within 2 s, and the
open ends with its box within the network time-out of its own first request
(six programs starting at once on a small machine take seconds before they
ask). Closing the window while it waits ends the program at once, without a
box."""
import json
import os
import subprocess
import sys
import time
import urllib.request

from velmora_e2e import BIN, WINE, Velmora, check, fail, probe, to_windows_path, wait_for

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
# The network time-out is 30 s; the whole open may not take longer.
OPEN_LIMIT = 40


def start_saved_url(url):
    app = Velmora()
    app.write_ini("[Playback]\nRememberState=1\nAllowMultipleInstances=1\n"
                  "[State]\nTrackCount=0\nLastFile=%s\n" % url)
    app.start()
    exe = to_windows_path(app.exe)
    pinger = subprocess.Popen([WINE, os.path.join(BIN, "winprobe.exe"), "ping-exe", exe, str(OPEN_LIMIT + 20)],
                              stdout=subprocess.PIPE)
    return app, exe, pinger


def message_boxes():
    """(hwnd, text) of every message box shown."""
    _, out = probe("windows")
    boxes = []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) >= 3 and parts[2] == "#32770":
            boxes.append((parts[0], probe("texts", parts[0])[1]))
    return boxes


def ping_result(pinger):
    out, _ = pinger.communicate(timeout=OPEN_LIMIT + 60)
    values = dict(item.split("=") for item in out.decode().split())
    return {k: int(v) for k, v in values.items()}


def first_request(base, cases):
    """When the last of the cases' opens first reached the server (its time,
    or now when one has not yet)."""
    with urllib.request.urlopen(base + "/first-seen", timeout=10) as answer:
        first_seen = json.load(answer)
    return max(first_seen.get(key, time.time()) for _, _, key in cases)


def main():
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "test_http_server.py"), ROOT],
                              stdout=subprocess.PIPE)
    apps = []
    try:
        ports = json.loads(server.stdout.readline())
        base = "http://127.0.0.1:%d" % ports["port"]
        # (url, the box's reason, the server's key for the open's first request)
        cases = [
            ("http://127.0.0.1:%d/never" % ports["hang_port"], "Connection timed out.", "hang"),
            (base + "/drip", "Connection timed out.", "/drip"),
            (base + "/loop", "Could not connect to URL.", "/loop"),
            (base + "/headers-only", "Connection timed out.", "/headers-only"),
            (base + "/slow-body", "Connection timed out.", "/slow-body"),
        ]
        started = time.time()
        for url, reason, _ in cases:
            apps.append((url, reason) + start_saved_url(url))
        closing = start_saved_url(base + "/headers-only?closed")
        apps.append((None, None) + closing)

        # The close case: closed while it waits for the stream.
        app, exe, _ = closing
        wait_for(lambda: probe("close-exe", exe)[0] == 0, 20, what="the window to close")
        closed_at = time.time()
        code = app.wait_exit(10)
        check(code == 0, "closing during the open: exit code %r" % code)
        print("closed while connecting: ended %.1f s after WM_CLOSE" % (time.time() - closed_at))

        # Every box, with the moment it was first seen.
        seen = {}
        deadline = started + OPEN_LIMIT + 15
        while len(seen) < len(cases) and time.time() < deadline:
            for hwnd, texts in message_boxes():
                for url, _, _ in cases:
                    if url in texts and url not in seen:
                        seen[url] = (hwnd, texts, time.time())
            time.sleep(0.5)
            # A busy machine starts the programs late: each open has its own
            # time from its first request, within a bound for them all.
            deadline = min(started + OPEN_LIMIT + 60, max(deadline, first_request(base, cases) + OPEN_LIMIT + 15))
        asked = {url: key for url, _, key in cases}
        with urllib.request.urlopen(base + "/first-seen", timeout=10) as answer:
            first_seen = json.load(answer)
        for url, reason, app, exe, pinger in apps[:-1]:
            if url not in seen:
                fail("%s: no box within %.0f s of the starts" % (url, time.time() - started))
            if asked[url] not in first_seen:
                fail("%s: the server never saw the open's request" % url)
            hwnd, texts, seen_at = seen[url]
            took = seen_at - first_seen[asked[url]]
            print("%s: box %.1f s after its first request (%.1f s after the starts)" % (url, took, seen_at - started))
            check(reason in texts, "%s: box says %r, not %r" % (url, texts, reason))
            check(took < OPEN_LIMIT, "%s: the open took %.0f s" % (url, took))
            probe("click", hwnd, "OK")
            probe("close-exe", exe)
            code = app.wait_exit(20)
            check(code == 0, "%s: exit code %r" % (url, code))
        for url, reason, app, exe, pinger in apps:
            result = ping_result(pinger)
            print("%s: %r" % (url or "closed", result))
            check(result["pings"] > 0, "%s: the window was never pinged" % url)
            check(result["unanswered"] == 0 and result["slowest"] <= 2000,
                  "%s: the window stopped answering (%r)" % (url, result))
        print("PASS")
    finally:
        for entry in apps:
            entry[2].cleanup()
            entry[4].kill()
        server.kill()


if __name__ == "__main__":
    main()
