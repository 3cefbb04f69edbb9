// Playlist files read and written on real files in a scratch folder.
#include <gtest/gtest.h>

#include "scratch_folder.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "shell/playlist_files.h"
#include "test_files.h"

namespace {

using Entries = std::vector<std::wstring>;

// Each test gets its own scratch folder with a "Lists" subfolder inside it. lists_ is the folder
// that relative playlist entries resolve against, so expected paths are built from it.
class PlaylistFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = scratch::FreshFolder(L"playlist_files.scratch");
        // SetUp asserts that the folder exists before creating Lists, so a scratch folder that
        // could not be made stops the test here rather than failing later reads.
        ASSERT_NE(GetFileAttributesW(root_.c_str()), INVALID_FILE_ATTRIBUTES);
        lists_ = MakeFolder(L"Lists");
    }
    void TearDown() override { scratch::RemoveTree(root_); }

    // The result of CreateDirectoryW is ignored, so the path comes back whether the folder was
    // just made or was already there.
    std::wstring MakeFolder(const std::wstring& relative)
    {
        std::wstring path = root_ + L"\\" + relative;
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }
    // A failed ASSERT inside this helper returns only from the helper; the failure is recorded,
    // but the calling test goes on.
    static void WriteBytes(const std::wstring& path, const std::string& bytes)
    {
        ASSERT_TRUE(test_files::WriteBytes(path, bytes));
    }
    static std::string ReadBytes(const std::wstring& path) { return test_files::ReadBytes(path); }
    static bool Exists(const std::wstring& path) { return test_files::Exists(path); }

    std::wstring root_;
    std::wstring lists_;
};

}  // namespace

TEST_F(PlaylistFiles, M3uLinesFollowTheEntryRule)
{
    std::wstring list = lists_ + L"\\mix.m3u";
    WriteBytes(list,
               "\xEF\xBB\xBF#EXTM3U\r\n"
               "#EXTINF:123,Artist - Song\r\n"
               "song.mp3\r\n"
               "  \tD:\\Music\\b.flac \t \r\n"
               "HTTP://radio.example/live\n"
               "mms://old.example/x\r\n"
               "\\\\server\\share\\c.mp3\r\n"
               "# a comment\r\n"
               "\r\n"
               "   \r\n"
               "sub/rel.ogg");  // no line break at the end
    EXPECT_EQ(ReadM3uPlaylist(list), (Entries{
                                         lists_ + L"\\song.mp3",
                                         L"D:\\Music\\b.flac",
                                         L"HTTP://radio.example/live",
                                         lists_ + L"\\mms://old.example/x",
                                         lists_ + L"\\\\\\server\\share\\c.mp3",
                                         lists_ + L"\\sub/rel.ogg",
                                     }));
}

TEST_F(PlaylistFiles, M3uLinesAreUtf8OrAnsiEachOnItsOwn)
{
    // ANSI bytes are decoded with the system code page. Under Windows-1252, byte E9 is é and byte
    // 80 is the euro sign, which is what the expected texts assume.
    ASSERT_EQ(GetACP(), 1252u) << "the expected texts below are for the Western code page";
    std::wstring list = lists_ + L"\\mixed.m3u8";
    WriteBytes(list,
               "C:\\caf\xE9.mp3\r\n"       // ANSI: invalid as UTF-8
               "C:\\caf\xC3\xA9.mp3\r\n"   // UTF-8
               "C:\\\xE2\x82\xAC.mp3\r\n"  // UTF-8 euro sign
               "C:\\\x80.mp3\r\n");        // ANSI euro sign
    // Each line is decoded on its own. A line that is valid UTF-8 is read as UTF-8, otherwise it
    // is read as ANSI, so both spellings of each name give the same text.
    EXPECT_EQ(ReadPlaylistFile(list),
              (Entries{L"C:\\caf\u00e9.mp3", L"C:\\caf\u00e9.mp3", L"C:\\\u20ac.mp3", L"C:\\\u20ac.mp3"}));
}

TEST_F(PlaylistFiles, LongLinesStayWhole)
{
    std::wstring list = lists_ + L"\\long.m3u";
    std::string url = "http://example.invalid/" + std::string(10000, 'a');
    std::string path = "C:\\" + std::string(5000, 'b') + ".mp3";
    WriteBytes(list, url + "\r\n" + path + "\r\nnext.mp3\r\n");
    // Widening byte by byte is correct here only because the url and path are plain ASCII.
    EXPECT_EQ(ReadM3uPlaylist(list), (Entries{std::wstring(url.begin(), url.end()),
                                              std::wstring(path.begin(), path.end()), lists_ + L"\\next.mp3"}));
}

TEST_F(PlaylistFiles, FolderEntriesExpandInPlace)
{
    std::wstring album = MakeFolder(L"Lists\\album");
    MakeFolder(L"Lists\\album\\cd2");
    WriteBytes(album + L"\\one.mp3", "x");
    WriteBytes(album + L"\\cover.jpg", "x");
    WriteBytes(album + L"\\cd2\\two.flac", "x");
    std::wstring list = lists_ + L"\\a.m3u";
    // Named again, by itself or through its inner folder, the folder adds
    // nothing more: a list of one folder on every line gives its files once.
    WriteBytes(list, "first.mp3\r\nalbum\r\nlast.mp3\r\nalbum\r\n.\\album\\\r\nalbum\\cd2\r\n");
    // A folder entry expands to its audio files, including those in subfolders (cd2\two.flac), and
    // skips cover.jpg. Any later line naming the folder or its inner folder adds nothing, which
    // leaves 2 + 2 = 4 entries.
    Entries got = ReadM3uPlaylist(list);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got.front(), lists_ + L"\\first.mp3");
    EXPECT_EQ(got.back(), lists_ + L"\\last.mp3");
    // The two files of the folder, in listing order, between them.
    Entries middle(got.begin() + 1, got.end() - 1);
    // The test does not fix the order of the folder listing, so the middle entries are sorted
    // before they are compared.
    std::sort(middle.begin(), middle.end());
    EXPECT_EQ(middle, (Entries{album + L"\\cd2\\two.flac", album + L"\\one.mp3"}));
}

TEST_F(PlaylistFiles, DamagedAndMissingFilesGiveWhatCanBeRead)
{
    EXPECT_TRUE(ReadM3uPlaylist(lists_ + L"\\missing.m3u").empty());
    EXPECT_TRUE(ReadPlsPlaylist(lists_ + L"\\missing.pls").empty());
    // A path that names a folder reads as an empty list, the same as a missing file.
    EXPECT_TRUE(ReadPlaylistFile(lists_).empty());  // a folder is no file

    std::wstring empty = lists_ + L"\\empty.m3u";
    WriteBytes(empty, "");
    EXPECT_TRUE(ReadM3uPlaylist(empty).empty());
    WriteBytes(empty, "\xEF\xBB\xBF");
    EXPECT_TRUE(ReadM3uPlaylist(empty).empty());

    // Binary garbage named .m3u: every byte value, no endless lines, read
    // quickly and nothing with a control character comes out.
    std::mt19937 random(7);
    // 4 << 20 is 4,194,304 bytes. The fixed seed 7 makes the garbage the same on every run, and
    // the cast keeps the low byte of each 32-bit draw.
    std::string garbage(4 << 20, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    std::wstring binary = lists_ + L"\\garbage.m3u";
    WriteBytes(binary, garbage);
    auto start = std::chrono::steady_clock::now();
    Entries got = ReadM3uPlaylist(binary);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    for (const std::wstring& entry : got)
        for (wchar_t c : entry)
            ASSERT_GE(c, 0x20) << "control character in an entry";

    // One line of 3 MiB without a break: dropped, the next line still read.
    std::wstring huge = lists_ + L"\\huge.m3u";
    // 3 << 20 is 3 MiB of 'x' with no break, so only "after.mp3" should survive.
    WriteBytes(huge, std::string(3 << 20, 'x') + "\nafter.mp3\n");
    EXPECT_EQ(ReadM3uPlaylist(huge), (Entries{lists_ + L"\\after.mp3"}));

    // A NUL inside a line ends it, as a text reader would see it.
    std::wstring nul = lists_ + L"\\zero.m3u";
    // The explicit length 10 keeps the NUL and "tail" in the string; a literal without it would
    // stop at the NUL.
    WriteBytes(nul, std::string("a.mp3\0tail", 10) + "\r\n");
    EXPECT_EQ(ReadM3uPlaylist(nul), (Entries{lists_ + L"\\a.mp3"}));
}

TEST_F(PlaylistFiles, PlsStopsAtTheFirstGapAndAtAThousand)
{
    std::wstring gap = lists_ + L"\\gap.pls";
    WriteBytes(gap,
               "[playlist]\r\nNumberOfEntries=3\r\nFile1=http://a.example/1\r\nTitle1=One\r\n"
               "File2=two.mp3\r\nFile4=four.mp3\r\n");
    // File4 follows a missing File3, so reading stops after File2 even though NumberOfEntries says
    // 3. Title lines add no entries.
    EXPECT_EQ(ReadPlsPlaylist(gap), (Entries{L"http://a.example/1", lists_ + L"\\two.mp3"}));

    std::wstring relative = lists_ + L"\\a.pls";
    WriteBytes(relative, "[Playlist]\r\nfile1=..\\x.mp3\r\n");
    // The section name and keys match in any letter case. A relative value is joined to lists_
    // without collapsing "..".
    EXPECT_EQ(ReadPlsPlaylist(relative), (Entries{lists_ + L"\\..\\x.mp3"}));

    std::string many = "[playlist]\r\n";
    for (int n = 1; n <= 1200; ++n)
        many += "File" + std::to_string(n) + "=C:\\m\\" + std::to_string(n) + ".mp3\r\n";
    std::wstring big = lists_ + L"\\big.pls";
    WriteBytes(big, many);
    auto start = std::chrono::steady_clock::now();
    Entries got = ReadPlsPlaylist(big);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Of 1200 entries only the first 1000 are read, from File1 to File1000.
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_EQ(got.front(), L"C:\\m\\1.mp3");
    EXPECT_EQ(got.back(), L"C:\\m\\1000.mp3");

    std::string url = "http://example.invalid/" + std::string(10000, 'q');
    std::wstring longValue = lists_ + L"\\long.pls";
    WriteBytes(longValue, "[playlist]\r\nFile1=" + url + "\r\n");
    EXPECT_EQ(ReadPlsPlaylist(longValue), (Entries{std::wstring(url.begin(), url.end())}));
}

TEST_F(PlaylistFiles, TheExtensionChoosesTheReader)
{
    // The same text reads differently as PLS and as M3U.
    const std::string text = "[playlist]\r\nFile1=C:\\a.mp3\r\n";
    struct Case {
        const wchar_t* name;
        Entries expected;
    };
    // .pls in either case is read as PLS. .m3u8, .m3u and .txt read the same text as M3U, so each
    // line becomes a relative entry. A name with no extension gives nothing.
    const Case cases[] = {
        {L"list.PLS", {L"C:\\a.mp3"}},
        {L"list.pls", {L"C:\\a.mp3"}},
        {L"list.m3u8", {L"@\\[playlist]", L"@\\File1=C:\\a.mp3"}},
        {L"list.m3u", {L"@\\[playlist]", L"@\\File1=C:\\a.mp3"}},
        {L"list.txt", {L"@\\[playlist]", L"@\\File1=C:\\a.mp3"}},
        {L"list", {}},
    };
    for (const Case& c : cases) {
        std::wstring path = lists_ + L"\\" + c.name;
        WriteBytes(path, text);
        Entries expected;
        for (std::wstring e : c.expected) {
            // A leading '@' stands for lists_: "@\[playlist]" becomes lists_ + "\[playlist]".
            if (e[0] == L'@')
                e = lists_ + e.substr(1);
            expected.push_back(e);
        }
        EXPECT_EQ(ReadPlaylistFile(path), expected) << std::string(path.begin(), path.end());
        DeleteFileW(path.c_str());
    }
}

TEST_F(PlaylistFiles, WrittenM3uHasExactBytesAndReadsBack)
{
    std::wstring path = lists_ + L"\\saved.m3u8";
    Entries entries{L"C:\\Musique\\\u00e9t\u00e9.mp3", L"http://radio.example/live"};
    ASSERT_TRUE(WriteM3uPlaylist(path, entries));
    // The exact bytes are a UTF-8 BOM, an #EXTM3U header, CRLF line ends and é written as C3 A9.
    EXPECT_EQ(ReadBytes(path),
              "\xEF\xBB\xBF#EXTM3U\r\n"
              "C:\\Musique\\\xC3\xA9t\xC3\xA9.mp3\r\n"
              "http://radio.example/live\r\n");
    EXPECT_EQ(ReadPlaylistFile(path), entries);

    ASSERT_TRUE(WriteM3uPlaylist(path, {}));
    // An empty list still writes the BOM and header, and no .tmp file is left behind.
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF#EXTM3U\r\n");
    EXPECT_FALSE(Exists(path + L".tmp"));
}

TEST_F(PlaylistFiles, AFailedWriteSaysSoAndKeepsTheOldFile)
{
    // A write into a missing folder reports failure.
    EXPECT_FALSE(WriteM3uPlaylist(root_ + L"\\no such folder\\x.m3u", {L"C:\\a.mp3"}));

    // The target is a folder: nothing can replace it.
    std::wstring folder = MakeFolder(L"taken.m3u");
    EXPECT_FALSE(WriteM3uPlaylist(folder, {L"C:\\a.mp3"}));
    EXPECT_FALSE(Exists(folder + L".tmp"));

    // A playlist another program holds open is not replaced and keeps its
    // bytes.
    std::wstring locked = lists_ + L"\\locked.m3u";
    WriteBytes(locked, "old\r\n");
    // A share mode of 0 denies any other open of the file while holder is open, so the write
    // cannot replace it.
    HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteM3uPlaylist(locked, {L"C:\\new.mp3"}));
    CloseHandle(holder);
    // After the failed write the old bytes are intact and no .tmp remains.
    EXPECT_EQ(ReadBytes(locked), "old\r\n");
    EXPECT_FALSE(Exists(locked + L".tmp"));
}
