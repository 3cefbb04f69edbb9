// uses: desktop_and_sink
// Station lists in and out of the favourites through real files and the
// real database: the exact bytes of an export, the PLS and M3U readers and
// what the import says, and an export that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>

#include "online/radio_dialog_parts.h"
#include "online/station_lists.h"
#include "radio_test_support.h"
#include "test_files.h"

using Texts = std::vector<std::string>;
using namespace radio_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new RadioEnvironment);

std::string FileBytes(const std::wstring& path)
{
    return test_files::Exists(path) ? test_files::ReadBytes(path) : "<missing>";
}

// Favourites are listed by name until an order is saved.
Texts Sorted(Texts rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

class StationLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAllFavorites();
        LoadRadioFavorites(nullptr);
        NewSpeech();
    }
};

}  // namespace

TEST_F(StationLists, ExportWritesExactBytesAndImportReadsThemBack)
{
    DbInsertRadioFavorite(L"  Blank Start", L"http://a.example/1");
    DbInsertRadioFavorite(L"Rock, Pop & More", L"https://b.example/2?x=1,2");
    DbInsertRadioFavorite(L"Caf\u00e9 \u65e5\u672c", L"http://c.example/3");
    DbInsertRadioFavorite(L"Two\r\nLines", L"http://d.example/4\n");
    LoadRadioFavorites(nullptr);
    std::wstring path = player_test::TestFolder() + L"out.m3u";
    DeleteFileW(path.c_str());

    ExportStationListFile(path);
    EXPECT_EQ(NewSpeech(), Texts{"Exported 4 stations"});
    // In the list's order, which is by name until an order is saved.
    EXPECT_EQ(FileBytes(path),
              "\xEF\xBB\xBF#EXTM3U\r\n"
              "#EXTINF:-1,  Blank Start\r\nhttp://a.example/1\r\n"
              "#EXTINF:-1,Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\r\nhttp://c.example/3\r\n"
              "#EXTINF:-1,Rock, Pop & More\r\nhttps://b.example/2?x=1,2\r\n"
              "#EXTINF:-1,Two  Lines\r\nhttp://d.example/4 \r\n");

    // Imported again: every station a second time.
    Texts before = StoredFavorites();
    ImportStationListFile(nullptr, path);
    EXPECT_EQ(NewSpeech(), Texts{"Imported 4 stations"});
    Texts expected = before;
    for (const char* row : {"Blank Start=http://a.example/1", "Rock, Pop & More=https://b.example/2?x=1,2",
                            "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC=http://c.example/3", "Two  Lines=http://d.example/4"})
        expected.push_back(row);
    EXPECT_EQ(Sorted(StoredFavorites()), Sorted(expected));
    // The dialog's list is what is stored.
    EXPECT_EQ(gRadioFavorites.size(), 8u);

    // Exports that cannot be written say so instead of a count.
    std::wstring folder = player_test::TestFolder() + L"taken.m3u";
    CreateDirectoryW(folder.c_str(), nullptr);
    ExportStationListFile(folder);
    EXPECT_EQ(NewSpeech(), Texts{"Failed to write file"});
    EXPECT_NE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    ExportStationListFile(player_test::TestFolder() + L"no such folder\\out.m3u");
    EXPECT_EQ(NewSpeech(), Texts{"Failed to write file"});
}

TEST_F(StationLists, ImportReadsPlsAndM3uFiles)
{
    std::string longUrl = "http://long.example/" + std::string(6000, 'q');
    struct Case {
        const wchar_t* file;
        std::string bytes;
        Texts stored;
    };
    const Case cases[] = {
        // PLS: the first missing FileN ends the list; local paths are passed
        // over; a missing title gives the URL; keys in any case.
        {L"gap.pls", "[playlist]\r\nFile1=http://one/\r\nTitle1=One\r\nFile3=http://three/\r\n", {"One=http://one/"}},
        {L"local.pls",
         "[playlist]\nFile1=C:\\music\\a.mp3\nTitle1=Local\nFile2=HTTPS://two/\nTitle2=Two\n"
         "File3=http://three/\n",
         {"Two=HTTPS://two/", "http://three/=http://three/"}},
        {L"stations.PLS", "[PlayList]\nfile1=http://upper/\ntitle1=Upper\n", {"Upper=http://upper/"}},
        // M3U: a local path clears the pending title; #EXTINF without a
        // comma keeps it; other comments are passed over; blanks trimmed.
        {L"titles.m3u",
         "#EXTM3U\n#EXTINF:-1,Lost\nC:\\a.mp3\nhttp://x/\n#EXTINF:-1,  Kept, whole \n"
         "#EXTINF:no comma\n# comment\n\t http://y/ \t\n",
         {"http://x/=http://x/", "Kept, whole=http://y/"}},
        {L"mixed.m3u8",
         "\xEF\xBB\xBF#EXTINF:-1,Caf\xC3\xA9\r\nhttp://a/\n#EXTINF:-1,B\nhttp://b/\r\n\r\nhttp://c/",
         {"Caf\xC3\xA9=http://a/", "B=http://b/", "http://c/=http://c/"}},
        {L"ansi.m3u", "#EXTINF:-1,Caf\xE9 M\xFCnchen\r\nhttp://a/\r\n", {"Caf\xC3\xA9 M\xC3\xBCnchen=http://a/"}},
        // Without any "." the path is read as M3U, whatever the content.
        {L"noextension", "[playlist]\nFile1=http://pls/\nhttp://m3u/\n", {"http://m3u/=http://m3u/"}},
        // A line longer than any read piece stays one address.
        {L"long.m3u", longUrl + "\n", {longUrl + "=" + longUrl}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.file));
        RemoveAllFavorites();
        ImportStationListFile(nullptr, player_test::WriteFixture(c.file, c.bytes));
        EXPECT_EQ(Sorted(StoredFavorites()), Sorted(c.stored));
        EXPECT_EQ(NewSpeech(), Texts{"Imported " + std::to_string(c.stored.size()) + " stations"});
    }

    const Case nothing[] = {
        {L"empty.pls", "[playlist]\nFile1=\nFile2=http://after/\n", {}},
        {L"paths.m3u", "#EXTM3U\nC:\\a.mp3\nftp://x/\n", {}},
        {L"missing.m3u", "", {}},
    };
    RemoveAllFavorites();
    for (const Case& c : nothing) {
        SCOPED_TRACE(Utf8(c.file));
        std::wstring path = c.bytes.empty() ? player_test::TestFolder() + c.file
                                            : player_test::WriteFixture(c.file, c.bytes);
        ImportStationListFile(nullptr, path);
        EXPECT_EQ(NewSpeech(), Texts{"No stations found to import"});
    }
    EXPECT_EQ(StoredFavorites(), Texts{});
}
