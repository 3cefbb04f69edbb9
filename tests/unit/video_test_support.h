// Helpers for the tests of the video engine: our stand-in player library
// (tools/mpv_standin) put where the loader looks, its call log and its
// script, and the program's own log lines.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "playback/video/video_engine.h"
#include "playback/video/video_events.h"
#include "player_test_support.h"
#include "test_files.h"

// The log module's file (foundation/log.cpp).
extern std::wstring gLogPath;

namespace video_test {

using test_files::TestFolder;

inline std::wstring LibFolder() { return TestFolder() + L"lib\\"; }

// A built variant of the stand-in: build/mpv-standin/<variant>/<file>.
inline std::wstring StandinPath(const std::wstring& variant, const std::wstring& file)
{
    return TestFolder() + L"..\\..\\mpv-standin\\" + variant + L"\\" + file;
}

inline const std::vector<std::wstring>& LibraryNames()
{
    static const std::vector<std::wstring> names = {L"libmpv-2.dll", L"mpv-2.dll", L"mpv-1.dll", L"libmpv.dll"};
    return names;
}

inline std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline void WriteText(const std::wstring& path, const std::string& text, bool append)
{
    HANDLE file = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Lets go of the instance and the library, and removes every copy of the
// stand-in from the places the loader searches, so the next question
// searches afresh.
inline void ForgetVideoEngine()
{
    ShutdownVideoEngine();
    if (gMpvModule)
        FreeLibrary(gMpvModule);
    gMpvModule = nullptr;
    gMpvApi = MpvApi{};
    gVideoEngineLoadState = -1;
    gVideoEngineError.clear();
    CreateDirectoryW(LibFolder().c_str(), nullptr);
    for (const std::wstring& name : LibraryNames()) {
        DeleteFileW((LibFolder() + name).c_str());
        DeleteFileW((TestFolder() + name).c_str());
    }
}

// Copies a variant of the stand-in to `folder` under its own file name.
inline void PutLibrary(const std::wstring& variant, const std::wstring& file, const std::wstring& folder)
{
    ASSERT_TRUE(CopyFileW(StandinPath(variant, file).c_str(), (folder + file).c_str(), FALSE))
        << "stand-in " << std::string(variant.begin(), variant.end()) << " not built";
}

// The stand-in's call log and script for one test; both start empty.
class Standin {
public:
    explicit Standin(const std::wstring& name)
        : log_(TestFolder() + name + L"-calls.txt"), script_(TestFolder() + name + L"-script.txt")
    {
        DeleteFileW(log_.c_str());
        WriteText(script_, "", false);
        SetEnvironmentVariableW(L"VELMORA_MPV_STANDIN_LOG", log_.c_str());
        SetEnvironmentVariableW(L"VELMORA_MPV_STANDIN_SCRIPT", script_.c_str());
    }
    // Appends script lines; the stand-in reads them at its next call.
    void Script(const std::string& lines) { WriteText(script_, lines, true); }
    std::vector<std::string> Calls() const { return ReadLines(log_); }
    // The calls without the event thread's waits.
    std::vector<std::string> CallsBesidesWaits() const
    {
        std::vector<std::string> out;
        for (const std::string& line : Calls())
            if (line.rfind("wait_event", 0) != 0)
                out.push_back(line);
        return out;
    }
    // The calls made from here on, waits left out.
    std::vector<std::string> CallsDuring(const std::function<void()>& action) const
    {
        size_t before = CallsBesidesWaits().size();
        action();
        std::vector<std::string> all = CallsBesidesWaits();
        return std::vector<std::string>(all.begin() + long(std::min(before, all.size())), all.end());
    }
    size_t IndexOf(const std::string& line) const
    {
        std::vector<std::string> calls = Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == line)
                return i;
        return std::string::npos;
    }
    // Waits until the event thread has handled the event of that script
    // line: the stand-in has delivered it and been waited on again since.
    bool WaitHandled(const std::string& eventLine, int timeoutMs = 5000) const
    {
        return player_test::WaitFor(
            [&] {
                std::vector<std::string> calls = Calls();
                for (size_t i = 0; i < calls.size(); ++i)
                    if (calls[i] == "deliver\t" + eventLine)
                        for (size_t j = i + 1; j < calls.size(); ++j)
                            if (calls[j].rfind("wait_event", 0) == 0)
                                return true;
                return false;
            },
            timeoutMs);
    }

private:
    std::wstring log_;
    std::wstring script_;
};

// Starts the program's log in a file of this test program's own, out of the
// way of other programs writing theirs.
inline void StartPrivateLog()
{
    StartLogger();
    gLogPath = TestFolder() + L"velmora.log";
}

// The program's log lines with the tag "MPV" written during the action.
inline std::vector<std::string> LoggedDuring(const std::function<void()>& action)
{
    static int round = 0;
    std::string marker = "test marker " + std::to_string(++round);
    WriteLogLine("MPV", marker);
    action();
    std::vector<std::string> lines;
    bool seen = false;
    for (const std::string& line : ReadLines(gLogPath)) {
        size_t tag = line.find("] [MPV] ");
        if (tag == std::string::npos)
            continue;
        std::string text = line.substr(tag + 8);
        if (text == marker) {
            seen = true;
            lines.clear();
        } else if (seen) {
            lines.push_back(text);
        }
    }
    return lines;
}

}  // namespace video_test
