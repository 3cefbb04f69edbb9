// Helpers for the audio engine tests: fixture files written by the test
// itself, and polling with a deadline.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/device_fill.h"
#include "platform/audio/encoder.h"
#include "platform/audio/engine_stats.h"
#include "test_files.h"

namespace audio_test {

constexpr double kPi = 3.14159265358979323846;

// Whether the engine is to take its Wine path in this run: under Wine,
// unless the run asks for the path real Windows takes (VELMORA_WINDOWS_PATH=1).
inline bool WinePathExpected()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    wchar_t value[8] = {};
    bool windowsPath = GetEnvironmentVariableW(L"VELMORA_WINDOWS_PATH", value, 8) == 1 && value[0] == L'1';
    return ntdll && GetProcAddress(ntdll, "wine_get_version") && !windowsPath;
}

// The open output takes the path this run asks for (it waits for the
// device's event on the path real Windows takes, and looks on a sleep on
// Wine's), and on either its fill has room to grow after a stall.
inline ::testing::AssertionResult OutputTakesTheRunsPath()
{
    const velmora::audio::OutputFacts f = velmora::audio::GetOutputFacts();
    if (!f.device)
        return ::testing::AssertionFailure() << "no device output is open";
    if (f.waitsForEvent == WinePathExpected()) {
        return ::testing::AssertionFailure() << "the output " << (f.waitsForEvent ? "waits for" : "does not wait for")
                                             << " the device's event, on the other path than the run asks for";
    }
    if (f.fillMostMs < velmora::audio::DeviceFill::kMostMs) {
        return ::testing::AssertionFailure()
               << "the fill can grow to " << f.fillMostMs << " ms only, in a " << f.bufferMs << " ms buffer";
    }
    return ::testing::AssertionSuccess();
}

// A file in the test's own folder (tests run in a folder of their own).
inline std::wstring TestPath(const wchar_t* name)
{
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    dir = dir.substr(0, dir.find_last_of(L'\\') + 1);
    return dir + name;
}

// Sample value of the test signal: channel c of frame i (a sine whose
// frequency differs per channel, plus a slow ramp, so that any shift or swap
// of frames or channels shows).
inline float TestSample(int64_t i, int c, int rate)
{
    double f = c == 0 ? 440.0 : 660.0;
    return float(0.5 * std::sin(2 * kPi * f * double(i) / rate) + 0.1 * double(i % 1000) / 1000.0);
}

// The 44-byte header of a 16-bit PCM WAV file whose data holds dataBytes.
inline void WriteWavHeader(FILE* f, int rate, int chans, uint32_t dataBytes)
{
    auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
    fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(uint16_t(chans));
    u32(uint32_t(rate));
    u32(uint32_t(rate * chans * 2));
    u16(uint16_t(chans * 2));
    u16(16);
    fwrite("data", 1, 4, f);
    u32(dataBytes);
}

// Writes a 16-bit PCM WAV of `frames` frames of TestSample (or of a pure
// sine of `sineHz` when above 0). declaredFrames > frames writes a header
// claiming more data than the file holds (a truncated file).
inline bool WriteWav(const std::wstring& path, int rate, int chans, int64_t frames, double sineHz = 0,
                     int64_t declaredFrames = -1)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    if (declaredFrames < 0)
        declaredFrames = frames;
    uint32_t dataBytes = uint32_t(declaredFrames * chans * 2);
    WriteWavHeader(f, rate, chans, dataBytes);
    std::vector<int16_t> block;
    for (int64_t i = 0; i < frames; i += 4096) {
        int64_t n = std::min<int64_t>(4096, frames - i);
        block.resize(size_t(n * chans));
        for (int64_t k = 0; k < n; ++k) {
            for (int c = 0; c < chans; ++c) {
                double v = sineHz > 0 ? 0.5 * std::sin(2 * kPi * sineHz * double(i + k) / rate)
                                      : TestSample(i + k, c, rate);
                block[size_t(k * chans + c)] = int16_t(std::lrint(v * 32767.0));
            }
        }
        fwrite(block.data(), 2, block.size(), f);
    }
    fclose(f);
    return true;
}

struct ToneSegment {
    double hz;
    double seconds;
};

// A 16-bit stereo WAV of sine segments at half scale, both channels alike;
// the phase runs on from one segment into the next.
inline bool WriteTones(const std::wstring& path, int rate, const std::vector<ToneSegment>& tones)
{
    std::vector<int16_t> pcm;
    double phase = 0;
    for (const ToneSegment& t : tones) {
        int64_t n = int64_t(t.seconds * rate);
        for (int64_t i = 0; i < n; ++i) {
            int16_t v = int16_t(std::lrint(0.5 * std::sin(phase) * 32767.0));
            phase += 2 * kPi * t.hz / rate;
            pcm.push_back(v);
            pcm.push_back(v);
        }
    }
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    WriteWavHeader(f, rate, 2, uint32_t(pcm.size() * 2));
    fwrite(pcm.data(), 2, pcm.size(), f);
    fclose(f);
    return true;
}

// Polls cond every 5 ms until it holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

// Runs `action` while every encoder file's writes stall, as on a drive that
// hangs, and tells whether it returned while they still did. A watchdog lets
// the writes go on after `deadlineMs`, so an action that waits for the disk
// returns late (false) instead of never. After a true return the writes are
// still stalled: the caller lets them go.
inline bool ReturnsWhileTheDiskStalls(const std::function<void()>& action, int deadlineMs = 5000)
{
    velmora::audio::SetEncoderWritesStalledForTests(true);
    std::atomic<bool> returned{false}, rescued{false};
    std::thread watchdog([&] {
        if (!WaitFor([&] { return returned.load(); }, deadlineMs)) {
            rescued = true;
            velmora::audio::SetEncoderWritesStalledForTests(false);
        }
    });
    action();
    returned = true;
    watchdog.join();
    return !rescued;
}

// Frequency of a mono signal from its zero crossings (rising).
inline double ZeroCrossingHz(const std::vector<float>& x, int rate)
{
    int64_t first = -1, last = -1, count = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (first < 0)
                first = int64_t(i);
            last = int64_t(i);
            ++count;
        }
    }
    if (count < 2)
        return 0;
    return double(count - 1) * rate / double(last - first);
}

}  // namespace audio_test
