// The diagnostic log: line format, rotation, and lines from several threads.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation/text.h"
#include "test_files.h"

// StartLogger sets this; the first test checks it against BuildLogFilePath.
extern std::wstring gLogPath;

namespace {

using test_files::ReadBytes;

void WriteFileBytes(const std::wstring& path, size_t size)
{
    // Truncates any earlier file and fills it with 'x' bytes, so a test sets the log's size before
    // the logger starts.
    std::ofstream f(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    std::string block(size, 'x');
    f << block;
}

class Log : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = BuildLogFilePath();
        // Both generations are deleted so every test starts with neither file.
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".old").c_str());
    }
    void TearDown() override
    {
        // Stops the logger even when an assertion ended the test early.
        StopLogger();
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".old").c_str());
    }
    std::wstring path;
};

TEST_F(Log, LineFormatAndStartStopLines)
{
    StartLogger();
    EXPECT_EQ(gLogPath, path);
    LogWide("MPV", L"Trying \x00E9t\x00E9");
    LogWide("MPV", L"");
    LogFormat("MPV", "Trying LoadLibraryW (bare): %ls", L"libmpv-2.dll");
    StopLogger();
    // Written after the stop, so it must not appear; the expected list ends with the stop line.
    WriteLogLine("INIT", "after stop is dropped");
    std::string text = ReadBytes(path);
    // Timestamp, a tag in capitals, a message without CR or LF, then CRLF.
    const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[([A-Z]+)\] ([^\r\n]*)\r\n)");
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        entries.emplace_back((*it)[1], (*it)[2]);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"INIT", "Velmora logger started"},
        {"MPV", "Trying \xC3\xA9t\xC3\xA9"},
        {"MPV", ""},
        {"MPV", "Trying LoadLibraryW (bare): libmpv-2.dll"},
        {"EXIT", "Velmora logger stopped"},
    };
    EXPECT_EQ(entries, expected);
    // Nothing but whole lines: the pieces account for every byte.
    size_t total = 0;
    // If the matched lengths add up to the file size, no stray bytes sit between lines.
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        total += it->length();
    EXPECT_EQ(total, text.size());
}

TEST_F(Log, LongFormatIsCutTo2047Bytes)
{
    StartLogger();
    std::string big(5000, 'a');
    LogFormat("MPV", "%s", big.c_str());
    StopLogger();
    std::string text = ReadBytes(path);
    // Adding 6 skips "[MPV] ".
    size_t start = text.find("[MPV] ") + 6;
    size_t end = text.find("\r\n", start);
    // Of the 5000 bytes only 2047 reach the line.
    EXPECT_EQ(end - start, 2047u);
}

TEST_F(Log, RotatesAtOneMebibyte)
{
    // 1,048,575 bytes: no rotation yet.
    WriteFileBytes(path, 1048575);
    StartLogger();
    EXPECT_EQ(GetFileAttributesW((path + L".old").c_str()), INVALID_FILE_ATTRIBUTES);
    // Now past the threshold: the next line goes to a fresh file.
    WriteLogLine("INIT", "next");
    std::string fresh = ReadBytes(path);
    EXPECT_NE(fresh.find("[INIT] next\r\n"), std::string::npos);
    EXPECT_LT(fresh.size(), 100u);
    std::string old = ReadBytes(path + L".old");
    // The old file holds the 1,048,575 bytes plus the start line.
    EXPECT_GT(old.size(), 1048575u);
    EXPECT_NE(old.find("Velmora logger started"), std::string::npos);

    // A second rotation replaces the older generation.
    StopLogger();
    // Exactly 1,048,576 bytes rotates at StartLogger itself: the .old file keeps that size and has
    // no start line.
    WriteFileBytes(path, 1048576);
    StartLogger();
    std::string replaced = ReadBytes(path + L".old");
    EXPECT_EQ(replaced.size(), 1048576u);
    EXPECT_EQ(replaced.find("Velmora logger started"), std::string::npos);
}

TEST_F(Log, ThreadsNeverInterleave)
{
    StartLogger();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            std::string text = "thread " + std::to_string(t) + " " + std::string(300, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i)
                WriteLogLine("TEST", text);
        });
    for (auto& th : threads)
        th.join();
    StopLogger();
    // Both generations are read so that the count stays right even if the log rotated during the
    // run.
    std::string all = ReadBytes(path) + ReadBytes(path + L".old");
    std::istringstream lines(all);
    std::string line;
    int count = 0;
    // getline leaves the \r; a whole line has 300 copies of its thread's letter.
    const std::regex shape(R"(\[[-0-9 :]+\] \[TEST\] thread ([0-7]) ([a-h]{300})\r)");
    while (std::getline(lines, line)) {
        if (line.find("[TEST]") == std::string::npos)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line.substr(0, 80);
        // Thread 3 must write only 'd', so a line made from two threads' writes fails here.
        EXPECT_EQ(m[2].str(), std::string(300, static_cast<char>('a' + (m[1].str()[0] - '0'))));
        ++count;
    }
    // 8 threads times 200 lines gives 1600.
    EXPECT_EQ(count, 8 * 200);
}

}  // namespace
