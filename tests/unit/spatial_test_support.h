// Helpers for the 3D audio tests: swapping the stand-in phonon.dll into the
// test's lib folder and reading what it recorded, and a tone played with
// the effect chain while a routing main window speaks.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app_window.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "platform/audio/audio_library.h"
#include "platform/steamaudio/phonon_library.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/effects/spatial_renderer.h"
#include "playback/player_streams.h"
#include "effect_test_support.h"
#include "test_window.h"

namespace spatial_test {

struct StandinApply {
    int effect;
    float x, y, z;
    int interpolation;
    float blend;
    int inChannels, outChannels, samples;
    float firstIn;
};

struct StandinStats {
    int contexts, hrtfs, effects, created, badArguments;
};

inline std::wstring Folder()
{
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe, n);
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

// Puts bin\phonon-<variant>\phonon.dll into the test's lib folder (none for
// an empty variant) and makes the next start load it afresh.
inline bool UseStandin(const std::wstring& variant)
{
    ReleaseSpatialRendererObjects(GetSpatialRenderer());
    ForgetPhononLibraryForTest();
    std::wstring lib = Folder() + L"lib";
    CreateDirectoryW(lib.c_str(), nullptr);
    DeleteFileW((lib + L"\\phonon.dll").c_str());
    if (variant.empty())
        return true;
    std::wstring from = Folder() + L"..\\..\\bin\\phonon-" + variant + L"\\phonon.dll";
    return CopyFileW(from.c_str(), (lib + L"\\phonon.dll").c_str(), FALSE) != FALSE;
}

template <class Fn>
Fn Export(const char* name)
{
    HMODULE module = GetModuleHandleW(L"phonon.dll");
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

inline std::vector<StandinApply> Applies()
{
    auto fn = Export<int (*)(StandinApply*, int)>("standinApplies");
    if (!fn)
        return {};
    int n = fn(nullptr, 0);
    std::vector<StandinApply> records(static_cast<size_t>(n));
    fn(records.data(), n);
    return records;
}

inline StandinStats Stats()
{
    StandinStats s{-1, -1, -1, -1, -1};
    if (auto fn = Export<void (*)(int*)>("standinStats"))
        fn(&s.contexts);
    return s;
}

inline void ResetStandin()
{
    if (auto fn = Export<void (*)()>("standinReset"))
        fn();
}

inline void SetEnv(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

// A steady sine: stereo (the same on both sides) or mono, float or 16-bit.
struct Tone {
    int chans = 2;
    bool isFloat = true;
    int64_t done = 0;
};

inline DWORD CALLBACK ToneProc(HSTREAM, void* buffer, DWORD length, void* user)
{
    auto* t = static_cast<Tone*>(user);
    int bytes = t->isFloat ? 4 : 2;
    int64_t frames = length / DWORD(t->chans * bytes);
    for (int64_t i = 0; i < frames; ++i) {
        float v = float(0.3 * std::sin(0.05 * double(t->done + i)));
        for (int c = 0; c < t->chans; ++c) {
            if (t->isFloat)
                static_cast<float*>(buffer)[t->chans * i + c] = v;
            else
                static_cast<int16_t*>(buffer)[t->chans * i + c] = int16_t(v * 32767.0f);
        }
    }
    t->done += frames;
    return DWORD(frames * t->chans * bytes);
}

inline std::vector<std::wstring>& CaughtSpatialBoxes()
{
    static std::vector<std::wstring> boxes;
    return boxes;
}
inline void CatchSpatialBox(const std::wstring& text) { CaughtSpatialBoxes().push_back(text); }

// A tone played through "No sound" (the mixing thread runs in real time
// without a device) as gOutputStream with the effect chain; a main window
// that routes as the real one (the 3D fault message, the speech queue, the
// command table) and the transcript of what was said.
class PlayingTone : public ::testing::Test {
protected:
    void SetUp() override
    {
        transcript_ = test_window::StartTranscript(Folder() + L"speech.txt");
        gMainWindow = test_window::CreateRoutingWindow(L"PlayingToneWindow");
        ASSERT_NE(gMainWindow, nullptr);
        ASSERT_TRUE(InitSpeechQueue());
        ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        effect_test::ResetEffectState();
        SetSpatialErrorBoxHook(CatchSpatialBox);
        CaughtSpatialBoxes().clear();
        for (const char* name :
             {"PHONON_STANDIN_FAIL", "PHONON_STANDIN_QUIET", "PHONON_STANDIN_FAULT", "PHONON_STANDIN_SLOW_MS"})
            SetEnv(name, nullptr);
    }
    void TearDown() override
    {
        Stop();
        BASS_Free();
        UseStandin(L"");
        SetSpatialErrorBoxHook(nullptr);
        ShutdownSpeechQueue();
        DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
    }
    void Play(Tone& tone)
    {
        gOutputStream = BASS_StreamCreate(44100, DWORD(tone.chans), tone.isFloat ? BASS_SAMPLE_FLOAT : 0, ToneProc,
                                          &tone);
        ASSERT_NE(gOutputStream, 0u) << BASS_ErrorGetCode();
        AttachEffectChain();
        ASSERT_TRUE(BASS_ChannelPlay(gOutputStream, FALSE)) << BASS_ErrorGetCode();
    }
    // Frees the stream and forgets the switches, for the next case.
    void Stop()
    {
        DetachEffectChain();
        if (gOutputStream)
            BASS_StreamFree(gOutputStream);
        gOutputStream = 0;
        for (auto& on : gEffectEnabled)
            on = 0;
    }
    // A command as the main window gets it from its accelerators.
    void Command(int id) { SendMessageW(gMainWindow, WM_COMMAND, WPARAM(id), 0); }
    std::vector<std::string> Said() { return test_window::TranscriptTexts(transcript_); }
    // Handles messages until cond holds or the deadline passes.
    bool Until(const std::function<bool()>& cond, int ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            test_window::PumpMessages();
            if (cond())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return cond();
    }
    bool Heard(const std::string& text)
    {
        return Until([&] {
            for (const std::string& s : Said())
                if (s == text)
                    return true;
            return false;
        });
    }
    // Whether the stand-in has rendered sound since `since` applies.
    static bool RendersSoundAfter(int since)
    {
        std::vector<StandinApply> applies = Applies();
        for (size_t i = size_t(since); i < applies.size(); ++i)
            if (applies[i].firstIn != 0.0f)
                return true;
        return false;
    }
    std::wstring transcript_;
};

}  // namespace spatial_test
