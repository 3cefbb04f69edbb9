// The hand-over receiver trusts nothing it is sent.
#include <gtest/gtest.h>

#include "shell/app.h"

TEST(HandOverRecord, OnlyWellFormedRecordsGiveAPath)
{
    wchar_t path[] = L"C:\\Music\\a.mp3";
    // The two length rows read (kMaxHandOverChars + 1) * 2 and kMaxHandOverChars * 2 bytes from
    // this string.
    std::wstring big(40000, L'x');
    wchar_t withNul[] = L"C:\\a.mp3\0C:\\evil.mp3";
    // A row gives dwData, cbData in bytes and lpData for one record. A null expected means the
    // result must be exactly kMaxHandOverChars long. The rows with dwData 1 and 2 give the same
    // path.
    struct Case {
        ULONG_PTR dw;
        DWORD cb;
        void* data;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {1, sizeof path, path, L"C:\\Music\\a.mp3"},
        {2, sizeof path, path, L"C:\\Music\\a.mp3"},
        {1, 0, path, L""},                                                      // empty
        {1, 7, path, L""},                                                      // odd size
        {1, sizeof path, nullptr, L""},                                         // no data
        {1, 8, path, L"C:\\M"},                                                 // no terminator: cut at cbData
        {1, sizeof withNul, withNul, L"C:\\a.mp3"},                             // cut at the first NUL
        {1, static_cast<DWORD>((kMaxHandOverChars + 1) * 2), big.data(), L""},  // too long
        {1, static_cast<DWORD>(kMaxHandOverChars * 2), big.data(), nullptr},    // longest allowed
    };
    for (const Case& c : cases) {
        // cbData counts bytes, so the row with 8 reads four wide characters and gives "C:\M".
        COPYDATASTRUCT data{c.dw, c.cb, c.data};
        std::wstring got = ReadHandOverPath(&data);
        if (c.expected)
            EXPECT_EQ(got, c.expected) << c.cb;
        else
            EXPECT_EQ(got.size(), kMaxHandOverChars);
    }
    EXPECT_EQ(ReadHandOverPath(nullptr), L"");
}
