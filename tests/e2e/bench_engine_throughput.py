"""Benchmark (bench.sh): our decode plus stretch against Media Foundation's
bare decode of the same file in the same process (its source reader alone),
for a minute of MP3, FLAC, Ogg and WAV at tempo +100 through each of the
three tempo processors. Goal: at least 80 % of the bare decode's speed. Each
processor's speed alone, stretching frames from memory, tells its own cost
apart from the decoder's."""
import os
import re
import shutil
import subprocess
import tempfile

from velmora_e2e import BIN, check, to_windows_path, wine_run

RATE = 44100


def make_fixtures(folder):
    wav = os.path.join(folder, "minute.wav")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", wav, "synth", "60", "sine", "440", "sine", "660",
                    "remix", "1v0.5", "2v0.5", "gain", "-3"], check=True)
    subprocess.run(["sox", wav, os.path.join(folder, "minute.flac")], check=True)
    subprocess.run(["sox", wav, os.path.join(folder, "minute.ogg")], check=True)
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + wav, "!", "wavparse", "!", "audioconvert", "!",
                    "lamemp3enc", "target=bitrate", "bitrate=128", "cbr=true", "!", "filesink",
                    "location=" + os.path.join(folder, "minute.mp3")], check=True)


def main():
    folder = tempfile.mkdtemp(prefix="velmora-throughput-")
    try:
        make_fixtures(folder)
        print("decode plus stretch at tempo +100, times real time (our share of the bare decode; goal 80 %):")
        print("%-6s %10s %16s %22s %22s %22s" % ("file", "bare MF", "our decode", "SoundTouch (WSOLA)", "Speedy", "Signalsmith"))
        alone = []
        for ext in ("mp3", "flac", "ogg", "wav"):
            path = os.path.join(folder, "minute." + ext)
            r = wine_run([os.path.join(BIN, "engine_bench.exe"), "throughput", to_windows_path(path), "100"],
                         timeout=600)
            out = r.stdout.decode("utf-8", "replace")
            check(r.returncode == 0, "engine_bench throughput %s failed: %s" % (ext, out))
            v = dict(re.findall(r"(\w+)=([-\d.]+)", out))
            cells = ["%8.1f (%4.0f %%)" % (float(v[a]), float(v[a + "_share"])) for a in ("soundtouch", "speedy", "signalsmith")]
            decode = "%7.1f (%4.0f %%)" % (float(v["decode"]), float(v["decode_share"]))
            print("%-6s %10.1f %16s %22s %22s %22s" % (ext, float(v["bare"]), decode, cells[0], cells[1], cells[2]))
            alone.append("%-6s %10s %16s %22.1f %22.1f %22.1f" % (ext, "", "", *(float(v[a + "_alone"]) for a in
                                                                             ("soundtouch", "speedy", "signalsmith"))))
        print("each processor alone, stretching the decoded frames from memory, times real time:")
        print("\n".join(alone))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
