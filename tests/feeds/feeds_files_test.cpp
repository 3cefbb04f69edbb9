// Episode file names: what a feed's title may and may not become on disk,
// the feed's own folder, the extension an address and a type give, and the
// requests of one button press with their numbered names, skips and keys.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "online/feeds/episode_files.h"
#include "online/feeds/wide_utf8.h"

using namespace feeds;

TEST(EpisodeFiles, NamesFromFeedsAreSafe)
{
    struct Case {
        std::wstring in;
        std::wstring out;
    } const cases[] = {
        {L"Q&A?", L"Q&A_"},
        {L"a/b\\c:d*e?f\"g<h>i|j", L"a_b_c_d_e_f_g_h_i_j"},
        {L"  lead kept, trail gone . . ", L"  lead kept, trail gone"},
        {L"...", L""},
        {L"..", L""},
        {L"tab\there\r\nand\x7F bell\a", L"tabhereand bell"},
        {L"..\\..\\Windows", L".._.._Windows"},
        {L"episode.mp3:hidden", L"episode.mp3_hidden"},
        // Reserved device names, with an extension or blanks, in any case.
        {L"CON", L"_CON"},
        {L"nul", L"_nul"},
        {L"Com1", L"_Com1"},
        {L"LPT9.txt", L"_LPT9.txt"},
        {L"aux .x", L"_aux .x"},
        {L"COM0", L"COM0"},
        {L"CONSOLE", L"CONSOLE"},
        {L"Prn.", L"_Prn"},
        // The length is capped, and a cut never leaves a trailing dot.
        {std::wstring(300, L'x'), std::wstring(kMaxFileNameLength, L'x')},
        {std::wstring(kMaxFileNameLength - 1, L'x') + L".yyy", std::wstring(kMaxFileNameLength - 1, L'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeFileName(c.in), c.out) << WideToUtf8Bytes(c.in);

    EXPECT_EQ(EpisodeDownloadFolder(L"C:\\Down", L""), L"C:\\Down\\");
    EXPECT_EQ(EpisodeDownloadFolder(L"C:\\Down\\", L"My: Show"), L"C:\\Down\\My_ Show\\");
    EXPECT_EQ(EpisodeDownloadFolder(L"C:\\Down", L" . "), L"C:\\Down\\");
}

TEST(EpisodeFiles, OnlyMediaExtensionsAreSaved)
{
    struct Case {
        const wchar_t* url;
        const wchar_t* type;
        const wchar_t* expected;
    } const cases[] = {
        {L"https://h/ep12.m4a?token=x", L"", L".m4a"},
        {L"https://h/download/12", L"", L".mp3"},
        {L"https://h/file.MP3", L"", L".MP3"},
        {L"https://h.example/dir.v2/file", L"", L".mp3"},  // the dot is in a folder
        {L"https://h/a.ogg?x=1.2/3", L"", L".ogg"},
        {L"https://h/a.", L"", L".mp3"},
        {L"https://h/a.mp3#t=10", L"", L".mp3"},
        {L"https://h/a.mp3:stream", L"", L".mp3"},
        {L"https://h/a.m p3", L"", L".mp3"},
        {L"https://h/a.mp\\..\\x", L"", L".mp3"},
        {L"https://h/video.WebM", L"", L".WebM"},
        // Nothing a feed writes can make a file the system runs.
        {L"https://host.tld", L"", L".mp3"},
        {L"https://h/a.abcdefghij", L"", L".mp3"},
        {L"https://h/ep.exe", L"", L".mp3"},
        {L"https://h/ep.scr", L"audio/mpeg", L".mp3"},
        {L"https://h/ep.lnk", L"", L".mp3"},
        {L"https://h/ep.bat", L"", L".mp3"},
        {L"https://h/ep.hta", L"audio/mp4", L".m4a"},
        {L"https://h/ep.mp3#.scr", L"", L".mp3"},
        {L"https://h/ep.mp3?.scr", L"", L".mp3"},
        {L"https://h/get?file=ep.exe", L"", L".mp3"},
        // Without one of its own the address takes its type's.
        {L"https://h/stream/12", L"audio/mp4", L".m4a"},
        {L"https://h/stream/12", L" Audio/MPEG ; charset=x", L".mp3"},
        {L"https://h/stream/12", L"video/mp4", L".mp4"},
        {L"https://h/stream/12", L"audio/ogg", L".ogg"},
        {L"https://h/stream/12", L"application/x-msdownload", L".mp3"},
        {L"https://h/ep.m4a", L"audio/mpeg", L".m4a"},  // the address's own comes first
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetEpisodeFileExtension(c.url, c.type), c.expected) << WideToUtf8Bytes(c.url);
}

// The file system's fold stands in here: ASCII letters and a few others.
std::wstring TestNameKey(const std::wstring& name)
{
    std::wstring key = name;
    for (wchar_t& c : key) {
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
        else if (c == L'\u00e9')
            c = L'\u00c9';
    }
    return key;
}

TEST(EpisodeFiles, OnePressNumbersNamesAndSkipsTakenFiles)
{
    auto episode = [](const wchar_t* title, const wchar_t* url) {
        PodcastEpisode e;
        e.title = title;
        e.enclosureUrl = url;
        return e;
    };
    std::vector<PodcastEpisode> episodes = {
        episode(L"Q&A?", L"http://h/1.mp3"),          // 0
        episode(L"Q&A*", L"http://h/2.mp3"),          // 1: same name as 0
        episode(L"q&a?", L"http://h/3.mp3"),          // 2: the same name to the file system
        episode(L" . ", L"http://h/4.ogg?x=1"),       // 3: nothing left of the title
        episode(L"Old", L"http://h/5.mp3"),           // 4: on disk already
        episode(L"No audio", L""),                    // 5
        episode(L"Q&A?", L"http://h/7.m4a"),          // 6: other extension, no clash
        episode(L"\u00c9pisode", L"http://h/8.mp3"),  // 7
        episode(L"\u00e9pisode", L"http://h/9.mp3"),  // 8: its case twin beyond ASCII
    };
    std::set<std::wstring> taken = {L"D:\\P\\Old.mp3"};
    DownloadPlace place;
    place.folder = L"D:\\P\\";
    place.nameKey = TestNameKey;
    place.targetTaken = [&](const std::wstring& target) { return taken.count(target) > 0; };

    DownloadPlan plan = PlanEpisodeDownloads(episodes, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}, place);
    std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"D:\\P\\Q&A_.mp3", L"http://h/1.mp3"},
        {L"D:\\P\\Q&A_ (2).mp3", L"http://h/2.mp3"},
        {L"D:\\P\\q&a_ (3).mp3", L"http://h/3.mp3"},
        {L"D:\\P\\episode.ogg", L"http://h/4.ogg?x=1"},
        {L"D:\\P\\Q&A_.m4a", L"http://h/7.m4a"},
        {L"D:\\P\\\u00c9pisode.mp3", L"http://h/8.mp3"},
        {L"D:\\P\\\u00e9pisode (2).mp3", L"http://h/9.mp3"},
    };
    ASSERT_EQ(plan.requests.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan.requests[i].targetPath, expected[i].first) << i;
        EXPECT_EQ(plan.requests[i].url, expected[i].second) << i;
    }
    EXPECT_EQ(plan.skipped, 2) << "the file on disk and the episode without audio";

    // A numbered name is given by the press alone: one left on disk by an
    // earlier run is still requested (the download manager refuses it).
    taken.insert(L"D:\\P\\Q&A_ (2).mp3");
    plan = PlanEpisodeDownloads(episodes, {0, 1}, place);
    ASSERT_EQ(plan.requests.size(), 2u);
    EXPECT_EQ(plan.requests[1].targetPath, L"D:\\P\\Q&A_ (2).mp3");

    // A first name that is taken skips the episode.
    taken.insert(L"D:\\P\\Q&A_.mp3");
    plan = PlanEpisodeDownloads(episodes, {0, 1}, place);
    EXPECT_TRUE(plan.requests.empty());
    EXPECT_EQ(plan.skipped, 2);
}

// An episode is known again by its guid within its feed, else by its address
// without the query and fragment that signed and measured addresses change;
// neither counts when another episode of the feed shares it.
TEST(EpisodeFiles, RequestsCarryTheKeysThatTellTheirEpisodeApart)
{
    auto episode = [](const wchar_t* guid, const wchar_t* url) {
        PodcastEpisode e;
        e.title = L"T";
        e.guid = guid;
        e.enclosureUrl = url;
        return e;
    };
    std::vector<PodcastEpisode> episodes = {
        episode(L"g-1", L"https://h/1.mp3?token=a#t=1"),
        episode(L"g-2", L"https://h/get.php?id=2"),
        episode(L"g-2", L"https://h/get.php?id=3"),  // a guid and an address shared
        episode(L"", L"https://h/4.mp3"),
        episode(L"line\nbreak", L"https://h/5.mp3"),
        episode(L"g-6", L""),
    };
    DownloadPlace place;
    place.folder = L"D:\\P\\";
    place.feedAddress = L"https://feeds.example/show.xml?key=secret";
    place.nameKey = TestNameKey;
    place.targetTaken = [](const std::wstring&) { return false; };
    struct Expected {
        const wchar_t* guidKey;
        const wchar_t* addressKey;
    } const expected[] = {
        {L"guid:https://feeds.example/show.xml#g-1", L"https://h/1.mp3"},
        {L"", L""},
        {L"", L""},
        {L"", L"https://h/4.mp3"},
        {L"guid:https://feeds.example/show.xml#line break", L"https://h/5.mp3"},
    };
    DownloadPlan plan = PlanEpisodeDownloads(episodes, {0, 1, 2, 3, 4, 5}, place);
    ASSERT_EQ(plan.requests.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(plan.requests[i].guidKey, expected[i].guidKey) << i;
        EXPECT_EQ(plan.requests[i].addressKey, expected[i].addressKey) << i;
    }
    // Only the episodes pressed for get requests, but the whole feed
    // settles the keys.
    plan = PlanEpisodeDownloads(episodes, {1}, place);
    ASSERT_EQ(plan.requests.size(), 1u);
    EXPECT_EQ(plan.requests[0].guidKey, L"");
    EXPECT_EQ(plan.requests[0].addressKey, L"");

    EXPECT_EQ(AddressWithoutQuery(L"https://h/a.mp3#x?y"), L"https://h/a.mp3");
    EXPECT_EQ(EpisodeGuidKey(L"https://f/x", L""), L"");
    EXPECT_EQ(EpisodeGuidScope(L"https://f/x#top"), L"guid:https://f/x#");
}
