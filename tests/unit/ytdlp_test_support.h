// Helpers for the tests that run the downloader: our stand-in
// (tools/ytdlp_standin.cpp) copied as yt-dlp.exe into a folder of the test's
// own and made the downloader in use, its script, and its log of every run
// (raw command line, the argv the C runtime split from it, files written).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "scratch_folder.h"
#include "test_files.h"

namespace ytdlp_test {

using test_files::TestFolder;

inline std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

class Downloader {
public:
    // A fresh folder <exe>\<name> holding yt-dlp.exe; gYtdlpPath names it.
    explicit Downloader(const std::wstring& name)
    {
        folder_ = scratch::FreshFolder(name);
        path_ = folder_ + L"\\yt-dlp.exe";
        std::wstring built = TestFolder() + L"..\\..\\bin\\ytdlp_standin.exe";
        EXPECT_TRUE(CopyFileW(built.c_str(), path_.c_str(), FALSE)) << "the stand-in downloader is not built";
        log_ = folder_ + L"\\runs.txt";
        script_ = folder_ + L"\\script.txt";
        Script("");
        SetEnvironmentVariableW(L"VELMORA_YTDLP_LOG", log_.c_str());
        SetEnvironmentVariableW(L"VELMORA_YTDLP_SCRIPT", script_.c_str());
        gYtdlpPath = path_;
    }
    ~Downloader() { gYtdlpPath.clear(); }
    const std::wstring& Folder() const { return folder_; }
    const std::wstring& Path() const { return path_; }

    // Replaces the script (lines of tab-separated fields).
    void Script(const std::string& lines)
    {
        std::ofstream out(std::string(script_.begin(), script_.end()), std::ios::binary | std::ios::trunc);
        out << lines;
    }
    void ForgetRuns() { DeleteFileW(log_.c_str()); }

    std::vector<std::vector<std::string>> Lines(const std::string& kind) const
    {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(std::string(log_.begin(), log_.end()), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::vector<std::string> fields = SplitTabs(line);
            if (fields[0] == kind)
                out.push_back(std::vector<std::string>(fields.begin() + 1, fields.end()));
        }
        return out;
    }
    // The arguments of every run, in order (the pid left out).
    std::vector<std::vector<std::string>> Argvs() const
    {
        std::vector<std::vector<std::string>> out;
        for (std::vector<std::string>& fields : Lines("argv"))
            out.push_back(std::vector<std::string>(fields.begin() + 1, fields.end()));
        return out;
    }
    // The raw command line of every run.
    std::vector<std::string> CommandLines() const
    {
        std::vector<std::string> out;
        for (std::vector<std::string>& fields : Lines("run"))
            out.push_back(fields.size() > 1 ? fields[1] : std::string());
        return out;
    }
    size_t RunCount() const { return Lines("run").size(); }

private:
    std::wstring folder_;
    std::wstring path_;
    std::wstring log_;
    std::wstring script_;
};

// Whether a process of that id still runs.
inline bool IsRunning(DWORD pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return false;
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace ytdlp_test
