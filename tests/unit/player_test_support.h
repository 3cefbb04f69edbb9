// Helpers for the tests that open real files through the player: fixture
// files with tags written by the test, a hidden main window that drains the
// announcement queue, and the transcript the screen-reader kit writes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/localisation.h"
#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "foundation/speech_queue.h"
#include "playback/chapters.h"
#include "playback/engine_startup.h"
#include "playback/media_open.h"
#include "playback/open_errors.h"
#include "playback/player_streams.h"
#include "playback/playlist.h"
#include "playback/track_info.h"
#include "playback/transport.h"
#include "audio_test_support.h"
#include "platform/audio/audio_library.h"
#include "test_files.h"
#include "test_window.h"

namespace player_test {

// ---- bytes ----

inline std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
inline std::string Syncsafe(uint32_t v)
{
    return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

// An ID3v2.3 frame (plain 32-bit size).
inline std::string Frame(const char* id, const std::string& data)
{
    return std::string(id, 4) + Be32(uint32_t(data.size())) + std::string(2, '\0') + data;
}
// A text frame in ISO-8859-1.
inline std::string TextFrame(const char* id, const std::string& latin1) { return Frame(id, '\0' + latin1); }
inline std::string CommentFrame(const std::string& text) { return Frame("COMM", std::string("\0eng\0", 5) + text); }
// A CHAP frame at startMs with an optional TIT2 sub-frame.
inline std::string ChapFrame(const std::string& element, uint32_t startMs, const std::string& title)
{
    std::string data = element + '\0' + Be32(startMs) + Be32(startMs + 1000) + Be32(0xFFFFFFFF) + Be32(0xFFFFFFFF);
    if (!title.empty())
        data += TextFrame("TIT2", title);
    return Frame("CHAP", data);
}
inline std::string Id3v23Tag(const std::string& frames)
{
    std::string padded = frames + std::string(64, '\0');
    return std::string("ID3\x03\x00\x00", 6) + Syncsafe(uint32_t(padded.size())) + padded;
}

// The 128-byte ID3v1 record; a track above 0 makes it version 1.1.
inline std::string Id3v1(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& year, const std::string& comment, int track, int genre)
{
    auto field = [](const std::string& s, size_t width) {
        std::string f = s.substr(0, width);
        f.resize(width, '\0');
        return f;
    };
    std::string record = "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4);
    if (track > 0)
        record += field(comment, 28) + '\0' + char(track);
    else
        record += field(comment, 30);
    record += char(genre);
    return record;
}

// MPEG-1 layer III frames of silence, 128 kbps, 44100 Hz, stereo: a
// header and all-zero side information decode to silence in any decoder.
inline std::string SilentMp3Frames(double seconds)
{
    const size_t frameBytes = 417;  // 144 * 128000 / 44100, no padding
    const size_t frames = size_t(seconds * 44100.0 / 1152.0 + 0.5);
    std::string frame("\xFF\xFB\x90\x00", 4);
    frame.resize(frameBytes, '\0');
    std::string out;
    out.reserve(frames * frameBytes);
    for (size_t i = 0; i < frames; ++i)
        out += frame;
    return out;
}

// 16-bit PCM WAV of a quiet sine; `extraChunks` go after the data chunk
// (inside the RIFF size), `trailer` after the RIFF chunk (an ID3v1 record).
inline std::string Wav(int rate, int channels, double seconds, const std::string& extraChunks = std::string(),
                       const std::string& trailer = std::string())
{
    const uint32_t frames = uint32_t(seconds * rate + 0.5);
    std::string data;
    data.reserve(size_t(frames) * channels * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t v = int16_t(((i * 440 / uint32_t(rate)) % 2) ? 800 : -800);
        for (int c = 0; c < channels; ++c)
            data += Le16(uint16_t(v));
    }
    std::string fmt = Le16(1) + Le16(uint16_t(channels)) + Le32(uint32_t(rate)) + Le32(uint32_t(rate * channels * 2)) +
                      Le16(uint16_t(channels * 2)) + Le16(16);
    std::string body = "WAVE" + std::string("fmt ") + Le32(16) + fmt + "data" + Le32(uint32_t(data.size())) + data;
    if (data.size() % 2)
        body += '\0';
    body += extraChunks;
    return "RIFF" + Le32(uint32_t(body.size())) + body + trailer;
}

// A LIST INFO chunk of four-letter keys and values.
inline std::string RiffInfo(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string body = "INFO";
    for (const auto& [key, value] : items) {
        std::string v = value + '\0';
        body += key + Le32(uint32_t(v.size())) + v;
        if (v.size() % 2)
            body += '\0';
    }
    return "LIST" + Le32(uint32_t(body.size())) + body;
}

using test_files::TestFolder;

inline std::wstring WriteFixture(const std::wstring& name, const std::string& bytes)
{
    std::wstring path = TestFolder() + name;
    size_t slash = name.find_last_of(L'\\');
    if (slash != std::wstring::npos)
        CreateDirectoryW((TestFolder() + name.substr(0, slash)).c_str(), nullptr);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    return path;
}

inline std::string Utf8(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// ---- the player around the tests ----

inline int SwallowBox(const std::wstring&, UINT) { return IDOK; }

// One hidden main window, the audio engine, the speech queue and the
// transcript for the whole test program.
class PlayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_window::StartTranscript(Transcript());
        BuildTranslationTables();
        gMainWindow = test_window::CreateRoutingWindow(L"PlayerTestWindow", nullptr, true);
        ASSERT_NE(gMainWindow, nullptr);
        ASSERT_TRUE(InitAudioEngine(gMainWindow));
        // The runs with VELMORA_WINDOWS_PATH really take the Windows path.
        ASSERT_TRUE(audio_test::OutputTakesTheRunsPath());
        InitSpeechQueue();
        SetPlayerMessageBoxHook(SwallowBox);
    }
    void TearDown() override
    {
        SetPlayerMessageBoxHook(nullptr);
        ReleaseAudioStreams();
        ShutdownAudioEngine();
        ShutdownSpeechQueue();
        DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
    }
    static std::wstring Transcript() { return TestFolder() + L"speech.txt"; }
};

// Registers a window class of the real main window procedure under a test's
// own name, after the transcript and the translation tables it needs.
inline void RegisterMainWindowTestClass(const wchar_t* className, WNDPROC procedure)
{
    SetEnvironmentVariableW(L"VELMORA_SPEECH_LOG", PlayerEnvironment::Transcript().c_str());
    BuildTranslationTables();
    WNDCLASSW windowClass{};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
}

// The texts of the transcript's "say" lines, in order.
inline std::vector<std::string> SaidSoFar() { return test_window::TranscriptTexts(PlayerEnvironment::Transcript()); }

// Runs a command and returns what it made the screen reader say (the
// utterances added to the transcript), after the queue has drained.
inline std::vector<std::string> Heard(const std::function<void()>& command)
{
    size_t before = SaidSoFar().size();
    command();
    // The queue posts MSG_SPEECH_PENDING; the window drains it.
    test_window::PumpMessages();
    SpeakQueued();
    std::vector<std::string> all = SaidSoFar();
    return std::vector<std::string>(all.begin() + long(std::min(before, all.size())), all.end());
}

// What a listener hears of those texts, in turn. Texts queued before the
// window drains the queue are spoken as one utterance joined by ", ", so a
// text said on the UI thread and one a worker says moments later are one
// utterance or two as the threads happen to run: compare these instead.
inline std::string InTurn(const std::vector<std::string>& texts)
{
    std::string heard;
    for (const std::string& text : texts) {
        if (text.empty())
            continue;
        if (!heard.empty())
            heard += ", ";
        heard += text;
    }
    return heard;
}

// The one text a command says, "" when silent, "<n texts>" otherwise.
inline std::string HeardOne(const std::function<void()>& command)
{
    std::vector<std::string> texts = Heard(command);
    if (texts.empty())
        return std::string();
    if (texts.size() > 1)
        return "<" + std::to_string(texts.size()) + " texts>";
    return texts[0];
}

// Starts the file as the only playlist entry; autoplay false leaves it paused.
inline bool PlayOnly(const std::wstring& path, bool autoplay = false)
{
    ReplacePlaylist({path});
    PlayPlaylistItem(0, autoplay);
    // The start speaks the track when TrackChange is on: keep it out of the
    // next command's texts.
    test_window::PumpMessages();
    SpeakQueued();
    return gOutputStream != 0;
}

inline void CloseMedia()
{
    ReleaseAudioStreams();
    ReplacePlaylist({});
}

// Switches the interface language. No text is added for the tests: what a
// French run expects is written out in the test, so a row missing from the
// tables or reworded there fails it.
inline void UseFrench(bool french) { SetUiLanguage(french ? "fr" : "en"); }

// The engine's number of the system's default output device (1 when none
// is marked).
inline int DefaultDevice()
{
    BASS_DEVICEINFO info;
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n)
        if ((info.flags & BASS_DEVICE_ENABLED) && (info.flags & BASS_DEVICE_DEFAULT))
            return int(n);
    return 1;
}

// A channel attribute, -1 when it cannot be read.
inline float Attribute(DWORD stream, DWORD attribute)
{
    float value = -1.0f;
    BASS_ChannelGetAttribute(stream, attribute, &value);
    return value;
}

}  // namespace player_test
