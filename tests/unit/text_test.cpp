/*
 * Checks the text helpers against tables of cases: playback clock texts, file names and extensions
 * cut from mixed paths, UTF-8 and UTF-16 conversion, URL schemes, UTF-8 cutting at character
 * boundaries, and file-name keys. Each test runs one helper over its table and names the failing
 * input in the message. The key test also makes real files in a scratch folder, so the disk's own
 * name comparison is the reference.
 */
#include <gtest/gtest.h>

#include "foundation/text.h"
#include "scratch_folder.h"

// Hours appear only from 3600 s and never wrap; fractions are dropped (3661.7 gives 1:01:01) and
// negatives read as 0:00.
TEST(FormatPlaybackTime, ClockTexts)
{
    struct Case {
        double seconds;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {-5, L"0:00"},      {0, L"0:00"},         {59.9, L"0:59"},        {60, L"1:00"},        {3599, L"59:59"},
        {3600, L"1:00:00"}, {86399, L"23:59:59"}, {360000, L"100:00:00"}, {3661.7, L"1:01:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPlaybackTime(c.seconds), c.expected) << c.seconds;
}

TEST(FormatPlaybackTime, NotANumberCountsAsZero)
{
    EXPECT_EQ(FormatPlaybackTime(std::numeric_limits<double>::quiet_NaN()), L"0:00");
}

// The cut falls after the last separator of either kind, so both mixed paths give c.wav, and a
// trailing separator leaves an empty name.
TEST(ExtractFileName, Cases)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"D:\\Music\\a.mp3", L"a.mp3"},
        {L"http://host/path/b.ogg", L"b.ogg"},
        {L"D:\\Music\\", L""},
        {L"track.flac", L"track.flac"},
        {L"D:\\a/b\\c.wav", L"c.wav"},
        {L"D:/a\\b/c.wav", L"c.wav"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractFileName(c.path), c.expected) << c.path;
}

TEST(Utf8Conversion, EdgeCases)
{
    EXPECT_EQ(Utf8ToWide(""), L"");
    // The conversion stops at the embedded NUL: five bytes in, "ab" out.
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
    // A byte that cannot start UTF-8 turns into the replacement character U+FFFD.
    EXPECT_EQ(Utf8ToWide("\xFF"), L"\xFFFD");
    EXPECT_EQ(Utf8ToWide("Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC"), L"Caf\x00E9 \x6771\x4EAC");
    // Outside the basic plane: a surrogate pair and back.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x8E\xB5"), L"\xD83C\xDFB5");
    EXPECT_EQ(WideToUtf8(L"\xD83C\xDFB5"), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(L"\x041F\x0440\x0438\x0432\x0435\x0442"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

TEST(IsUrl, Schemes)
{
    EXPECT_TRUE(IsUrl(L"http://x"));
    EXPECT_TRUE(IsUrl(L"HTTPS://x"));
    EXPECT_TRUE(IsUrl(L"ftp://x"));
    // The scheme counts only at the very start with two slashes, and mms is not among the accepted
    // schemes.
    EXPECT_FALSE(IsUrl(L"C:\\http://x"));
    EXPECT_FALSE(IsUrl(L"http:/x"));
    EXPECT_FALSE(IsUrl(L"mms://x"));
}

// The result is the longest prefix within max bytes that ends on a character boundary: with max 4,
// two three-byte characters keep only the first.
TEST(CutUtf8, NeverEndsInsideACharacter)
{
    struct Case {
        std::string text;
        size_t max;
        std::string cut;
    };
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"ab\xC3\xA9", 3, "ab"},  // é would be split
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", 4, "\xE6\x9D\xB1"},  // 東京: 京 would be split
        {"\xF0\x9F\x8E\xB5x", 2, ""},                     // a four-byte note
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutUtf8(c.text, c.max), c.cut) << c.text << " " << c.max;
}

// Only the last path component is searched, so dots in folder names (Music.Old, share.pls) give
// nothing, while a trailing dot gives ".".
TEST(GetFileExtension, OnlyTheFileNameCounts)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* extension;
    };
    const Case cases[] = {
        {L"C:\\Music\\song.MP3", L".MP3"},
        {L"C:\\Music.Old\\list", L""},
        {L"D:\\Mr.Smith/list", L""},
        {L"a.tar.gz", L".gz"},
        {L"noextension", L""},
        {L"C:\\x.y\\z.", L"."},
        {L"\\\\server\\share.pls\\f", L""},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFileExtension(c.path), c.extension);
}

// Keys of names are the file system's comparison: two names have one key
// exactly when the comparison and the disk take them for one file, for
// letters beyond ASCII too.
TEST(FileNameKey, NamesOneFileExactlyWhenTheFileSystemDoes)
{
    std::wstring folder = scratch::FreshFolder(L"keys.test");
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        // For -1 the case tables disagree, so only agreement with EqualsIgnoringCase and with the
        // disk is checked.
        int same;  // 1 one file, 0 two, -1 the system's table decides
    } const cases[] = {
        {L"Episode", L"EPISODE", 1},
        {L"\u00c9pisode sp\u00e9cial", L"\u00e9pisode sp\u00e9cial", 1},
        {L"\u0416\u0443\u0440\u043d\u0430\u043b", L"\u0436\u0443\u0440\u043d\u0430\u043b", 1},
        {L"\u03a3\u03bf\u03c6\u03af\u03b1", L"\u03c3\u03bf\u03c6\u03af\u03b1", 1},
        {L"\uff21\uff22", L"\uff41\uff42", 1},
        {L"a", L"b", 0},
        {L"Stra\u00dfe", L"STRASSE", 0},
        {L"\u00e9", L"e", 0},
        {L"\u03c3", L"\u03c2", -1},
        {L"\u0131", L"I", -1},
        {L"\u212a", L"k", -1},
    };
    for (const Case& c : cases) {
        std::wstring a = c.a, b = c.b;
        bool keysEqual = FileNameKey(a) == FileNameKey(b);
        // The key keeps one wide character per character of the name.
        EXPECT_EQ(FileNameKey(a).size(), a.size());
        if (c.same >= 0)
            EXPECT_EQ(keysEqual, c.same == 1) << WideToUtf8(a);
        EXPECT_EQ(keysEqual, EqualsIgnoringCase(a, b)) << WideToUtf8(a);
        std::wstring file = folder + L"\\" + a + L".txt";
        HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(made, INVALID_HANDLE_VALUE) << WideToUtf8(a);
        CloseHandle(made);
        std::wstring twin = folder + L"\\" + b + L".txt";
        // The twin's name finds the file just made exactly when the two keys match.
        EXPECT_EQ(GetFileAttributesW(twin.c_str()) != INVALID_FILE_ATTRIBUTES, keysEqual) << WideToUtf8(a);
        // Removed so that the next case can make its own file with CREATE_NEW, which fails on an
        // existing name.
        DeleteFileW(file.c_str());
    }
    scratch::RemoveTree(folder);
}
