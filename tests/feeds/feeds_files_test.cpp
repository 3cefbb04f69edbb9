// Episode file names: what a feed's title may and may not become on disk,
// the feed's own folder, and the requests of one button press with their
// numbered names and skips.
#include <gtest/gtest.h>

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

TEST(EpisodeFiles, OnePressNumbersNamesAndSkipsTakenFiles)
{
    auto episode = [](const wchar_t* title, const wchar_t* url) {
        PodcastEpisode e;
        e.title = title;
        e.enclosureUrl = url;
        return e;
    };
    std::vector<PodcastEpisode> episodes = {
        episode(L"Q&A?", L"http://h/1.mp3"),     // 0
        episode(L"Q&A*", L"http://h/2.mp3"),     // 1: same name as 0
        episode(L"q&a?", L"http://h/3.mp3"),     // 2: the same name to the file system
        episode(L" . ", L"http://h/4.ogg?x=1"),  // 3: nothing left of the title
        episode(L"Old", L"http://h/5.mp3"),      // 4: on disk already
        episode(L"No audio", L""),               // 5
        episode(L"Q&A?", L"http://h/7.m4a"),     // 6: other extension, no clash
    };
    std::set<std::wstring> taken = {L"D:\\P\\Old.mp3"};
    auto isTaken = [&](const std::wstring& target) { return taken.count(target) > 0; };

    DownloadPlan plan = PlanEpisodeDownloads(episodes, {0, 1, 2, 3, 4, 5, 6, 7, -1}, L"D:\\P\\", isTaken);
    std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"D:\\P\\Q&A_.mp3", L"http://h/1.mp3"},     {L"D:\\P\\Q&A_ (2).mp3", L"http://h/2.mp3"},
        {L"D:\\P\\q&a_ (3).mp3", L"http://h/3.mp3"}, {L"D:\\P\\episode.ogg", L"http://h/4.ogg?x=1"},
        {L"D:\\P\\Q&A_.m4a", L"http://h/7.m4a"},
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
    plan = PlanEpisodeDownloads(episodes, {0, 1}, L"D:\\P\\", isTaken);
    ASSERT_EQ(plan.requests.size(), 2u);
    EXPECT_EQ(plan.requests[1].targetPath, L"D:\\P\\Q&A_ (2).mp3");

    // A first name that is taken skips the episode.
    taken.insert(L"D:\\P\\Q&A_.mp3");
    plan = PlanEpisodeDownloads(episodes, {0, 1}, L"D:\\P\\", isTaken);
    EXPECT_TRUE(plan.requests.empty());
    EXPECT_EQ(plan.skipped, 2);
}
