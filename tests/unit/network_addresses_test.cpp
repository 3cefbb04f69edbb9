// uses: desktop_and_sink, resources
// Addresses that come from the network are played or downloaded only when
// they are web addresses: a loopback feed whose enclosures are a real local
// file of the test, a share and a file: URL (and whose chapter documents
// are a file: URL), and a station directory whose stations (and a
// station's playlist) name the same, driven through the real Podcasts and
// Internet Radio dialogs. Each refused one is said (by its start when it is
// long) and opens nothing; the web address next to them still plays.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "foundation/settings.h"
#include "online/endpoints.h"
#include "online/network_addresses.h"
#include "online/podcast_dialog.h"
#include "online/radio_dialog.h"
#include "online/radio_fetch.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "playback/player_streams.h"
#include "playback/playlist.h"
#include "radio_test_support.h"
#include "resources/podcasts_ids.h"
#include "resources/radio_ids.h"
#include "unmanaged_windows.h"

using dialog_driver::PressKey;
using Texts = std::vector<std::string>;
using namespace radio_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new RadioEnvironment);

bool Playing() { return gOutputStream && BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_PLAYING; }

void IgnoreReport(const std::wstring&, const std::wstring&) {}

// Selects exactly these lines of a multiple-selection list.
void SelectLines(HWND list, std::initializer_list<int> lines)
{
    SendMessageW(list, LB_SETSEL, FALSE, -1);
    for (int line : lines)
        SendMessageW(list, LB_SETSEL, TRUE, line);
    SendMessageW(list, LB_SETCARETINDEX, *lines.begin(), FALSE);
    SetFocus(list);
}

class NetworkAddresses : public ::testing::Test {
protected:
    static void SetUpTestSuite() { velmora::audio::RegisterUrlStreams(); }
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ready());
        http_test::Route audio;
        audio.body = player_test::SilentMp3Frames(20.0);
        server_.Add("/web.mp3", audio);
        // A real file that would play if it were opened.
        local_ = player_test::WriteFixture(L"local.mp3", player_test::SilentMp3Frames(20.0));
        share_ = L"\\\\127.0.0.1\\velmora\\share.mp3";
        fileUrl_ = L"file:///" + local_;
        for (wchar_t& c : fileUrl_)
            if (c == L'\\')
                c = L'/';
        web_ = server_.Url("/web.mp3");
        player_test::CloseMedia();
        NewSpeech();
    }
    void TearDown() override { player_test::CloseMedia(); }

    std::string Refused(const std::wstring& address) { return "Not a web address: " + Utf8(address); }

    http_test::Server server_;
    std::wstring local_, share_, fileUrl_, web_;
};

}  // namespace

TEST_F(NetworkAddresses, PodcastEpisodesOfOtherAddressesAreRefusedAndTheWebOnePlays)
{
    std::string feed = "<?xml version=\"1.0\"?><rss><channel><title>Hostile Cast</title>";
    const std::pair<const char*, std::wstring> items[] = {
        {"Local file", local_}, {"Share", share_}, {"File URL", fileUrl_}, {"On the web", web_}};
    for (const auto& [title, address] : items)
        feed += std::string("<item><title>") + title + "</title><enclosure url=\"" + Utf8(address) +
                "\" type=\"audio/mpeg\"/><podcast:chapters url=\"file:///C:/chapters.json\"/></item>";
    feed += "</channel></rss>";
    http_test::Route route;
    route.body = feed;
    route.contentType = "application/rss+xml";
    server_.Add("/feed", route);
    ASSERT_GE(DbInsertPodcastSubscription(L"Hostile Cast", server_.Url("/feed"), L""), 1);
    std::wstring downloads = player_test::TestFolder() + L"downloads";
    CreateDirectoryW(downloads.c_str(), nullptr);
    gDownloadsPath = downloads;

    dialog_driver::Script script;
    script.OnDialog(L"Podcasts", [](HWND d) {
        HWND subscriptions = GetDlgItem(d, IDC_PODCAST_SUBSCRIPTIONS);
        SendMessageW(subscriptions, LB_SETCURSEL, 0, 0);
        PressKey(subscriptions, VK_RETURN);
    });
    script.When(
        "the four episodes",
        [] {
            HWND d = dialog_driver::FindDialog(L"Podcasts");
            return d && SendDlgItemMessageW(d, IDC_PODCAST_EPISODES, LB_GETCOUNT, 0, 0) == 4 ? d : nullptr;
        },
        [&](HWND d) {
            EXPECT_EQ(InTurn(NewSpeech()), "Loading episodes, 4 episodes");
            HWND episodes = GetDlgItem(d, IDC_PODCAST_EPISODES);
            // Each refused one alone: said, nothing opened, the playlist as it was.
            const std::wstring* refused[] = {&local_, &share_, &fileUrl_};
            for (int line = 0; line < 3; ++line) {
                SelectLines(episodes, {line});
                PressKey(episodes, VK_RETURN);
                EXPECT_EQ(NewSpeech(), Texts{Refused(*refused[line])}) << line;
                EXPECT_EQ(gOutputStream, 0u) << line;
                EXPECT_TRUE(gPlaylist.empty()) << line;
                // Nor is it downloaded.
                dialog_driver::Press(d, IDC_PODCAST_DOWNLOAD);
                EXPECT_EQ(NewSpeech(), Texts{Refused(*refused[line])}) << line;
            }
            // A double-click on one refuses it the same way.
            SelectLines(episodes, {1});
            SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PODCAST_EPISODES, LBN_DBLCLK), LPARAM(episodes));
            EXPECT_EQ(NewSpeech(), Texts{Refused(share_)});
            EXPECT_EQ(gOutputStream, 0u);

            // All four: the three are said, the web one plays alone.
            SelectLines(episodes, {0, 1, 2, 3});
            PressKey(episodes, VK_RETURN);
        });
    script.When(
        "the web episode to play", [] { return Playing() ? dialog_driver::FindDialog(L"Podcasts") : nullptr; },
        [&](HWND d) {
            EXPECT_EQ(gPlaylist, std::vector<std::wstring>{web_});
            Texts heard = NewSpeech();
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.front(), Refused(local_) + ", " + Refused(share_) + ", " + Refused(fileUrl_));
            EXPECT_EQ(heard.back(), "Playing");

            // The web one alone: its chapter document is no web address.
            player_test::CloseMedia();
            SelectLines(GetDlgItem(d, IDC_PODCAST_EPISODES), {3});
            PressKey(GetDlgItem(d, IDC_PODCAST_EPISODES), VK_RETURN);
            EXPECT_EQ(gPlaylist, std::vector<std::wstring>{web_});
            heard = NewSpeech();
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.front(), Refused(L"file:///C:/chapters.json"));
            EXPECT_EQ(heard.back(), "Playing");
        });
    // The stream opened; it plays once its first data are in.
    script.When(
        "the web episode to play again", [] { return Playing() ? dialog_driver::FindDialog(L"Podcasts") : nullptr; },
        [](HWND d) { dialog_driver::Press(d, IDCANCEL); });
    EXPECT_TRUE(script.Run([] { ShowPodcastsDialog(IgnoreReport); }, 30000));
    EXPECT_EQ(server_.Requests("/web.mp3").size(), 2u);
    // Nothing was downloaded, and no partial file was ever made.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((downloads + L"\\*").c_str(), &found);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do
            entries += found.cFileName[0] != L'.';
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(entries, 0);
    gDownloadsPath.clear();
}

// A hostile feed may hold megabytes in one address: the user hears only
// its start, never half of a character.
TEST_F(NetworkAddresses, ARefusedAddressIsSaidByItsStart)
{
    const std::wstring hundred = L"C:\\" + std::wstring(97, L'a');
    const std::wstring emoji = L"\U0001F600";
    struct Case {
        std::wstring address;
        std::wstring said;
    } const cases[] = {
        {hundred, hundred},
        {hundred + L"b", hundred.substr(0, 97) + L"..."},
        {L"file:///" + std::wstring(2 << 20, L'x'), L"file:///" + std::wstring(89, L'x') + L"..."},
        // The cut would fall between the halves of a pair: the pair goes.
        {std::wstring(96, L'c') + emoji + L"tail", std::wstring(96, L'c') + L"..."},
        {std::wstring(95, L'c') + emoji + L"tail", std::wstring(95, L'c') + emoji + L"..."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(AcceptNetworkAddress(c.address));
        EXPECT_EQ(NewSpeech(), Texts{Refused(c.said)}) << c.address.size();
    }
}

TEST_F(NetworkAddresses, StationsOfOtherAddressesAreRefusedNotKeptAndTheWebOnePlays)
{
    for (Endpoint e : {ENDPOINT_RADIO_DIRECTORY, ENDPOINT_TUNEIN, ENDPOINT_IHEART})
        SetEndpointBase(e, server_.Url(""));
    http_test::Route live;
    live.body = player_test::SilentMp3Frames(10.0);
    live.withLength = false;
    live.endless = true;
    server_.Add("/live", live);
    // The station's own playlist names a file of this computer.
    http_test::Route playlist;
    playlist.body = "[playlist]\nNumberOfEntries=1\nFile1=" + Utf8(local_) + "\n";
    playlist.contentType = "audio/x-scpls";
    server_.Add("/hostile.pls", playlist);
    auto escaped = [](std::wstring text) {
        std::string out;
        for (char c : Utf8(text))
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    };
    http_test::Route directory;
    directory.contentType = "application/json";
    directory.body = "[{\"name\":\"Local\",\"url\":\"x\",\"url_resolved\":\"" + escaped(local_) +
                     "\",\"bitrate\":128},"
                     "{\"name\":\"File\",\"url_resolved\":\"" +
                     Utf8(fileUrl_) +
                     "\"},"
                     "{\"name\":\"Listed\",\"url_resolved\":\"" +
                     Utf8(server_.Url("/hostile.pls")) +
                     "\"},"
                     "{\"name\":\"Live\",\"url_resolved\":\"" +
                     Utf8(server_.Url("/live")) + "\"}]";
    server_.Add("/json/stations/search", directory);
    RemoveAllFavorites();

    dialog_driver::Script script;
    script.OnDialog(L"Internet Radio", [&](HWND d) {
        HWND tabs = GetDlgItem(d, IDC_RADIO_TABS);
        SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
        NMHDR header{tabs, UINT_PTR(IDC_RADIO_TABS), UINT(TCN_SELCHANGE)};
        SendMessageW(d, WM_NOTIFY, IDC_RADIO_TABS, LPARAM(&header));
        SetWindowTextW(GetDlgItem(d, IDC_RADIO_QUERY), L"any");
        SetFocus(GetDlgItem(d, IDC_RADIO_QUERY));
        PressKey(GetDlgItem(d, IDC_RADIO_QUERY), VK_RETURN);
        EXPECT_EQ(InTurn(NewSpeech()), "Searching, Found 4 stations");
        HWND results = GetDlgItem(d, IDC_RADIO_RESULTS);
        const std::wstring* refused[] = {&local_, &fileUrl_, &local_};
        for (int line = 0; line < 3; ++line) {
            SendMessageW(results, LB_SETCURSEL, line, 0);
            PressKey(results, VK_RETURN);
            EXPECT_EQ(NewSpeech(), Texts{Refused(*refused[line])}) << line;
            EXPECT_EQ(gOutputStream, 0u) << line;
            EXPECT_TRUE(gPlaylist.empty()) << line;
            // Nor kept among the favourites.
            dialog_driver::Press(d, IDC_RADIO_ADD_RESULT);
            EXPECT_EQ(NewSpeech(), Texts{Refused(*refused[line])}) << line;
            EXPECT_EQ(StoredFavorites(), Texts{}) << line;
        }
        SendMessageW(results, LB_SETCURSEL, 3, 0);
        PressKey(results, VK_RETURN);
    });
    script.When(
        "the web station to play", [] { return Playing() ? dialog_driver::FindDialog(L"Internet Radio") : nullptr; },
        [&](HWND d) {
            EXPECT_EQ(gPlaylist, std::vector<std::wstring>{server_.Url("/live")});
            dialog_driver::Press(d, IDCANCEL);
        });
    EXPECT_TRUE(script.Run([] { ShowRadioDialog(); }, 30000));
}
