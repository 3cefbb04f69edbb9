/*
 * Checks the screen reader wrapper through a speech transcript file. Once the transcript is
 * started, each Say or Stop call adds one line, and with VELMORA_SPEECH_LOG cleared nothing is
 * written. It also checks the two full paths where the controller client library is looked for,
 * lib first. A file there that is not a library leaves Say returning false.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "platform/screenreader/screen_reader.h"
#include "speech_transcript.h"
#include "test_files.h"

namespace {

using test_files::ReadBytes;

std::wstring TranscriptPath() { return GetExecutableFolder() + L"\\kit.txt"; }

}  // namespace

TEST(ScreenReaderKit, EveryCallIsOneTranscriptLine)
{
    test_window::StartTranscript(TranscriptPath());
    // No screen reader runs here: nothing takes the text.
    EXPECT_FALSE(ScreenReaderSay(L"Hello", true));
    ScreenReaderSay(L"Caf\x00E9 \x6771\x4EAC", false);
    ScreenReaderStop();
    // Both \r\n and \n become a literal backslash and n, so each call stays on one line, while the
    // tab is kept as it is.
    ScreenReaderSay(L"line one\r\nline two\nthree\tfour", true);
    // A null text still logs a say line, with empty text.
    ScreenReaderSay(nullptr, true);
    EXPECT_EQ(ReadBytes(TranscriptPath()),
              "say\t1\tHello\n"
              "say\t0\tCaf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC\n"
              "stop\n"
              "say\t1\tline one\\nline two\\nthree\tfour\n"
              "say\t1\t\n");

    // Without the variable nothing is written.
    SetEnvironmentVariableW(L"VELMORA_SPEECH_LOG", nullptr);
    // Deleted first, so the attribute check below can only see a file written after this point.
    DeleteFileW(TranscriptPath().c_str());
    ScreenReaderSay(L"unheard", true);
    ScreenReaderStop();
    EXPECT_EQ(GetFileAttributesW(TranscriptPath().c_str()), INVALID_FILE_ATTRIBUTES);
    ScreenReaderRelease();
}

TEST(ScreenReaderKit, NvdaClientIsLookedForByFullPathLibFirst)
{
    std::vector<std::wstring> paths = NvdaClientCandidatePaths();
    std::wstring folder = GetExecutableFolder();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder + L"\\lib\\nvdaControllerClient64.dll");
    EXPECT_EQ(paths[1], folder + L"\\nvdaControllerClient64.dll");
}

TEST(ScreenReaderKit, BrokenNvdaClientIsIgnored)
{
    std::wstring lib = GetExecutableFolder() + L"\\lib";
    CreateDirectoryW(lib.c_str(), nullptr);
    std::wstring fake = lib + L"\\nvdaControllerClient64.dll";
    {
        std::ofstream out(std::string(fake.begin(), fake.end()), std::ios::binary);
        out << "not a library";
    }
    // Released first, so the next Say looks for the client again and meets the fake file.
    ScreenReaderRelease();
    EXPECT_FALSE(ScreenReaderSay(L"Hello", true));
    ScreenReaderStop();
    ScreenReaderRelease();
    DeleteFileW(fake.c_str());
    RemoveDirectoryW(lib.c_str());
}
