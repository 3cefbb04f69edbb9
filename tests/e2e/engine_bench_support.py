"""Helpers of the engine benchmarks (bench.sh, never ctest): a sink
recording read as it grows, so that the time from an action to what the
sink played can be measured, and the figures' summary."""
import array
import math
import time

from velmora_e2e import SinkRecorder, fail


class LiveRecording:
    """Records a sink's monitor (mono 16-bit) and reads it as it grows.
    mark() gives the index of the next sample to arrive: what plays after an
    action taken right then lies beyond it, so (index - mark) / rate is the
    action's delay plus the recorder's own small pipeline delay."""

    def __init__(self, rate=44100, sink="velmora_sink"):
        self.rate = rate
        self.recorder = SinkRecorder(rate, latency_ms=5, sink=sink)
        self.samples = array.array("h")
        self._offset = 0
        self._file = open(self.recorder.path, "rb")

    def poll(self):
        """Reads what has arrived; returns the sample count."""
        data = self._file.read()
        if data:
            data = data[: len(data) // 2 * 2]
            self._file.seek(self._offset + len(data))
            self._offset += len(data)
            self.samples.frombytes(data)
        return len(self.samples)

    def mark(self):
        return self.poll()

    def wait_samples(self, count, timeout=10.0):
        deadline = time.time() + timeout
        while self.poll() < count:
            if time.time() > deadline:
                fail("the recorder stopped growing")
            time.sleep(0.002)

    def stop(self):
        self._file.close()
        self.recorder.stop()


def rms(samples, start, count):
    end = min(len(samples), start + count)
    if end <= start:
        return 0.0
    return math.sqrt(sum(float(v) * v for v in samples[start:end]) / (end - start))


def zero_cross_hz(samples, start, count, rate):
    """Frequency of the window from its rising zero crossings (interpolated)."""
    end = min(len(samples), start + count)
    rises = []
    for i in range(start + 1, end):
        a, b = samples[i - 1], samples[i]
        if a < 0 <= b:
            rises.append(i - 1 + (-a) / float(b - a) if b != a else i)
    if len(rises) < 3:
        return 0.0
    return (len(rises) - 1) * rate / (rises[-1] - rises[0])


def wait_window_where(rec, start, predicate, window, timeout=3.0, hold=1):
    """Index of the first window (hop = window / 2) at or after start for
    which predicate(first index) holds `hold` windows in a row; None after
    timeout."""
    deadline = time.time() + timeout
    i = start
    run = 0
    first = None
    hop = max(1, window // 2)
    while True:
        n = rec.poll()
        while i + window <= n:
            if predicate(i):
                if run == 0:
                    first = i
                run += 1
                if run >= hold:
                    return first
            else:
                run = 0
            i += hop
        if time.time() > deadline:
            return None
        time.sleep(0.002)


def percentile(values, p):
    s = sorted(values)
    if not s:
        return float("nan")
    k = (len(s) - 1) * p / 100.0
    lo, hi = int(math.floor(k)), int(math.ceil(k))
    return s[lo] + (s[hi] - s[lo]) * (k - lo)


def report(name, values_ms, misses=0):
    if not values_ms:
        print("%-34s no measurement (%d misses)" % (name, misses))
        return
    print("%-34s median %6.1f ms   95th %6.1f ms   max %6.1f ms   (%d tries%s)" % (
        name, percentile(values_ms, 50), percentile(values_ms, 95), max(values_ms), len(values_ms),
        ", %d misses" % misses if misses else ""))
