// The speech transcript the screen-reader kit writes when VELMORA_SPEECH_LOG
// names a file: one "say<TAB>interrupt<TAB>text" line per utterance, "stop"
// for a stop.
#pragma once

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace test_window {

// Makes `path` the transcript of this process from now on, empty, and
// returns it.
inline std::wstring StartTranscript(const std::wstring& path)
{
    DeleteFileW(path.c_str());
    SetEnvironmentVariableW(L"VELMORA_SPEECH_LOG", path.c_str());
    return path;
}

// The transcript's utterances as "interrupt<TAB>text" ("1\tVolume 50%").
inline std::vector<std::string> TranscriptEntries(const std::wstring& path)
{
    std::vector<std::string> entries;
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("say\t", 0) == 0)
            entries.push_back(line.substr(4));
    }
    return entries;
}

// Their texts alone.
inline std::vector<std::string> TranscriptTexts(const std::wstring& path)
{
    std::vector<std::string> texts;
    for (const std::string& entry : TranscriptEntries(path))
        texts.push_back(entry.size() >= 2 ? entry.substr(2) : std::string());
    return texts;
}

}  // namespace test_window
