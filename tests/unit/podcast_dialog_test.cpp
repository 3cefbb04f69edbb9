// uses: desktop_and_sink, resources
// The Podcasts dialog on real windows, driven by its keys and buttons from
// inside its own message loop, against loopback feeds: subscriptions
// opened, reordered, refreshed and unsubscribed; episodes with their
// descriptions, the caret moved and lines selected from the keyboard with
// the events a screen reader follows, and played (in list order, with the
// first one's chapters); feeds added by URL and from an OPML file; the
// directory's search, preview and subscribe; the Download button; every
// spoken text, and the reports of feeds that will not load.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <fstream>
#include <iterator>
#include <map>

#include "dialog_driver.h"
#include "foundation/database_statement.h"
#include "unmanaged_windows.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "online/download_manager.h"
#include "online/endpoints.h"
#include "online/podcast_dialog.h"
#include "online/podcast_state.h"
#include "platform/audio/url_stream.h"
#include "playback/chapters.h"
#include "playback/playlist.h"
#include "radio_test_support.h"
#include "resources/podcasts_ids.h"
#include "scratch_folder.h"

using dialog_driver::kCtrl;
using dialog_driver::Press;
using dialog_driver::PressKey;
using dialog_driver::Script;
using Texts = std::vector<std::string>;
using namespace radio_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new RadioEnvironment);

constexpr wchar_t kPodcasts[] = L"Podcasts";

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// The text view the dialog explains a failed feed in.
std::wstring gReportCaption;
std::wstring gReportText;
void RecordReport(const std::wstring& caption, const std::wstring& text)
{
    gReportCaption = caption;
    gReportText = text;
}

// The accessibility events raised for lines of the episodes list, as
// "focus 2", "selectionadd 3", "statechange 3".
HWND gWatchedList = nullptr;
Texts gEvents;
void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (window != gWatchedList || object != OBJID_CLIENT || child <= 0)
        return;
    const char* name = event == EVENT_OBJECT_FOCUS          ? "focus"
                       : event == EVENT_OBJECT_SELECTIONADD ? "selectionadd"
                       : event == EVENT_OBJECT_STATECHANGE  ? "statechange"
                                                            : nullptr;
    if (name)
        gEvents.push_back(std::string(name) + " " + std::to_string(child));
}

// One item of a loopback feed.
struct FeedItem {
    std::string title;
    std::string audioPath;
    std::string chaptersPath;
    std::string description;
    std::string pubDate;
};

class PodcastsDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { velmora::audio::RegisterUrlStreams(); }
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ready());
        SetEndpointBase(ENDPOINT_PODCAST_SEARCH, server_.Url(""));
        for (const PodcastSubscription& s : DbListPodcastSubscriptions())
            DbDeletePodcastSubscription(s.id);
        Route audio;
        audio.body = player_test::SilentMp3Frames(3.0);
        for (const char* path : {"/one.mp3", "/two.mp3", "/three.mp3"})
            server_.Add(path, audio);
        speakTrackChange_ = gSpeakTrackChange;
        gSpeakTrackChange = false;
        player_test::CloseMedia();
        gReportCaption.clear();
        gReportText.clear();
        NewSpeech();
    }
    void TearDown() override
    {
        player_test::CloseMedia();
        gSpeakTrackChange = speakTrackChange_;
    }

    using Route = http_test::Route;
    std::string Url(const std::string& path) { return Utf8(server_.Url(path)); }
    // Serves an RSS feed of those items under the channel title ("" for a
    // channel without one).
    void AddFeed(const std::string& path, const std::string& channelTitle, const std::vector<FeedItem>& items)
    {
        std::string body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>";
        if (!channelTitle.empty())
            body += "<title>" + channelTitle + "</title>";
        for (const FeedItem& item : items) {
            body += "<item><title>" + item.title + "</title>";
            if (!item.pubDate.empty())
                body += "<pubDate>" + item.pubDate + "</pubDate>";
            if (!item.description.empty())
                body += "<description>" + item.description + "</description>";
            body += "<enclosure url=\"" + Url(item.audioPath) + "\" type=\"audio/mpeg\"/>";
            if (!item.chaptersPath.empty())
                body += "<podcast:chapters url=\"" + Url(item.chaptersPath) + "\" type=\"application/json+chapters\"/>";
            body += "</item>";
        }
        body += "</channel></rss>";
        Route route;
        route.body = body;
        route.contentType = "application/rss+xml";
        server_.Add(path, route);
    }
    // The standard feed: three episodes, the first and the third with
    // chapter documents.
    void AddThreeEpisodeFeed(const std::string& path)
    {
        AddFeed(path, "Loopback Cast",
                {{"One", "/one.mp3", "/chapters1.json",
                  "&lt;p&gt;First &amp;amp; finest&lt;/p&gt;&lt;p&gt;Second line&lt;/p&gt;",
                  "Mon, 01 Jan 2024 10:00:00 GMT"},
                 {"Two", "/two.mp3", "", "The second", ""},
                 {"Three", "/three.mp3", "/chapters3.json", "The third", ""}});
        Route chapters;
        chapters.contentType = "application/json";
        chapters.body =
            "{\"version\":\"1.2.0\",\"chapters\":[{\"startTime\":0,\"title\":\"Intro\"},"
            "{\"startTime\":1.5,\"title\":\"Main part\"}]}";
        server_.Add("/chapters1.json", chapters);
        server_.Add("/chapters3.json", chapters);
    }
    int Subscribe(const wchar_t* name, const std::string& path)
    {
        int id = DbInsertPodcastSubscription(name, server_.Url(path), L"");
        EXPECT_GE(id, 1);
        return id;
    }
    // Selects the subscription of that line and presses Enter on it.
    static void OpenSubscription(HWND dialog, int line)
    {
        HWND list = Item(dialog, IDC_PODCAST_SUBSCRIPTIONS);
        SetFocus(list);
        SendMessageW(list, LB_SETCURSEL, line, 0);
        PressKey(list, VK_RETURN);
    }
    static bool RunDialog(Script& script)
    {
        return script.Run([] { ShowPodcastsDialog(RecordReport); });
    }

    http_test::Server server_;
    bool speakTrackChange_ = true;
};

std::wstring Text(HWND window)
{
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

std::vector<int> SelectedLines(HWND list)
{
    int count = int(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
    std::vector<int> lines(size_t(count > 0 ? count : 0));
    if (count > 0)
        SendMessageW(list, LB_GETSELITEMS, WPARAM(count), LPARAM(lines.data()));
    return lines;
}

int Caret(HWND list) { return int(SendMessageW(list, LB_GETCARETINDEX, 0, 0)); }

// Waits, inside the dialog's loop, until its description pane shows that
// text (the dialog fills it from a posted message).
Script& AfterDescription(Script& script, HWND& dialog, const std::wstring& text, Script::Act act)
{
    return script.When(
        "the description " + WideToUtf8(text),
        [&dialog, text] { return dialog && Text(Item(dialog, IDC_PODCAST_DESCRIPTION)) == text ? dialog : nullptr; },
        std::move(act));
}

}  // namespace

TEST_F(PodcastsDialog, OpensFeedsShowsDescriptionsAndExplainsFailures)
{
    AddThreeEpisodeFeed("/feed");
    Subscribe(L"Loopback Cast", "/feed");
    Subscribe(L"Broken Cast", "/missing");
    HWND dialog = nullptr;
    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        dialog = d;
        HWND subscriptions = Item(d, IDC_PODCAST_SUBSCRIPTIONS);
        // In the database's order: by name when none was moved.
        EXPECT_EQ(ListLines(subscriptions), (Texts{"Broken Cast", "Loopback Cast"}));
        EXPECT_EQ(GetFocus(), subscriptions);
        EXPECT_TRUE(GetWindowLongW(Item(d, IDC_PODCAST_EPISODES), GWL_STYLE) & LBS_EXTENDEDSEL);
        EXPECT_TRUE(IsWindowVisible(subscriptions));
        EXPECT_FALSE(IsWindowVisible(Item(d, IDC_PODCAST_RESULTS)));
        // The first subscription is selected, ready for Enter; with no line
        // selected Enter says so.
        EXPECT_EQ(SendMessageW(subscriptions, LB_GETCURSEL, 0, 0), 0);
        SendMessageW(subscriptions, LB_SETCURSEL, WPARAM(-1), 0);
        PressKey(subscriptions, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"Select a podcast first"});
        OpenSubscription(d, 1);
        HWND episodes = Item(d, IDC_PODCAST_EPISODES);
        EXPECT_EQ(ListLines(episodes),
                  (Texts{"One (01 Jan 2024) - First & finestSecond line", "Two - The second", "Three - The third"}));
        EXPECT_EQ(SelectedLines(episodes), std::vector<int>{0});
        EXPECT_EQ(GetFocus(), episodes);
        EXPECT_EQ(InTurn(NewSpeech()), "Loading episodes, 3 episodes");
    });
    AfterDescription(script, dialog, L"First & finest\r\n\r\nSecond line\r\n\r\n", [&](HWND d) {
        OpenSubscription(d, 0);
        EXPECT_EQ(InTurn(NewSpeech()), "Loading episodes, Failed to load episodes");
        EXPECT_EQ(ListLines(Item(d, IDC_PODCAST_EPISODES)), Texts{});
        EXPECT_EQ(Text(Item(d, IDC_PODCAST_DESCRIPTION)), L"");
        // F5 is bound to nothing.
        PressKey(Item(d, IDC_PODCAST_SUBSCRIPTIONS), VK_F5);
        EXPECT_EQ(NewSpeech(), Texts{});
        PressKey(Item(d, IDC_PODCAST_SUBSCRIPTIONS), VK_ESCAPE);
    });
    EXPECT_TRUE(RunDialog(script));
    EXPECT_EQ(gReportCaption, L"Podcast Load Failed");
    EXPECT_EQ(gReportText.rfind(L"Feed URL:\r\n" + server_.Url("/missing") + L"\r\n\r\nHTTP status: 404\r\n", 0), 0u)
        << WideToUtf8(gReportText);
}

// With nothing to act on, Enter, Delete and Refresh say why; Ctrl+Tab and
// Ctrl+Shift+Tab turn the pages.
TEST_F(PodcastsDialog, KeysWithNothingToActOnSaySoAndCtrlTabTurnsPages)
{
    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        HWND subscriptions = Item(d, IDC_PODCAST_SUBSCRIPTIONS);
        HWND tabs = Item(d, IDC_PODCAST_TABS);
        EXPECT_EQ(SelectedLine(subscriptions), -1);
        PressKey(subscriptions, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"No subscriptions"});
        PressKey(subscriptions, VK_DELETE);
        EXPECT_EQ(NewSpeech(), Texts{"No subscriptions"});
        Press(d, IDC_PODCAST_REFRESH);
        EXPECT_EQ(NewSpeech(), Texts{"No subscriptions"});
        SetUiLanguage("fr");
        PressKey(subscriptions, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"Aucun abonnement"});
        SetUiLanguage("en");
        HWND episodes = Item(d, IDC_PODCAST_EPISODES);
        SetFocus(episodes);
        PressKey(episodes, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"No episodes loaded"});

        PressKey(episodes, VK_TAB, kCtrl);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
        EXPECT_TRUE(IsWindowVisible(Item(d, IDC_PODCAST_RESULTS)));
        EXPECT_FALSE(IsWindowVisible(episodes));
        EXPECT_EQ(GetFocus(), tabs) << "the focus leaves the hidden page for the tab, which names the new one";
        PressKey(tabs, VK_TAB, kCtrl);  // wraps
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
        EXPECT_TRUE(IsWindowVisible(subscriptions));
        PressKey(tabs, VK_TAB, kCtrl | dialog_driver::kShift);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
        HWND results = Item(d, IDC_PODCAST_RESULTS);
        SetFocus(results);
        PressKey(results, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"Select a podcast first"});
        PressKey(results, VK_ESCAPE);
    });
    EXPECT_TRUE(RunDialog(script));
}

// Ctrl+Down and Ctrl+Up move only the caret, Ctrl+Space toggles the caret's
// line, each with the events a screen reader follows; the description
// follows the caret; Enter plays the selected episodes in list order with
// the first one's chapters; a double-click plays the caret's episode alone.
TEST_F(PodcastsDialog, EpisodesAreSelectedFromTheKeyboardAndPlayed)
{
    AddThreeEpisodeFeed("/feed");
    Subscribe(L"Loopback Cast", "/feed");
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_STATECHANGE, nullptr, RecordEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    gEvents.clear();
    HWND dialog = nullptr;
    HWND episodes = nullptr;
    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        dialog = d;
        episodes = Item(d, IDC_PODCAST_EPISODES);
        gWatchedList = episodes;
        OpenSubscription(d, 0);
        NewSpeech();
        PressKey(episodes, VK_DOWN, kCtrl);
        EXPECT_EQ(Caret(episodes), 1);
        EXPECT_EQ(SelectedLines(episodes), std::vector<int>{0});
    });
    AfterDescription(script, dialog, L"The second", [&](HWND) {
        PressKey(episodes, VK_DOWN, kCtrl);
        PressKey(episodes, VK_DOWN, kCtrl);  // the last line: nothing moves
        PressKey(episodes, VK_SPACE, kCtrl);
        EXPECT_EQ(Caret(episodes), 2);
        EXPECT_EQ(SelectedLines(episodes), (std::vector<int>{0, 2}));
    });
    AfterDescription(script, dialog, L"The third", [&](HWND) {
        EXPECT_EQ(gEvents, (Texts{"focus 2", "focus 3", "selectionadd 3", "statechange 3"}));
        PressKey(episodes, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"Playing 2 episodes"});
        EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{server_.Url("/one.mp3"), server_.Url("/three.mp3")}));
        EXPECT_EQ(gCurrentIndex, 0);
        EXPECT_NE(gOutputStream, 0u);
        ASSERT_EQ(gChapters.size(), 2u);
        EXPECT_EQ(gChapters[1].title, L"Main part");
        EXPECT_DOUBLE_EQ(gChapters[1].startSeconds, 1.5);
        EXPECT_EQ(server_.Requests("/chapters1.json").size(), 1u);
        EXPECT_EQ(server_.Requests("/chapters3.json").size(), 0u) << "only the first episode's chapters";

        // Ctrl+Space takes the line out again, with the same events;
        // Ctrl+Up goes back one line.
        gEvents.clear();
        PressKey(episodes, VK_SPACE, kCtrl);
        PressKey(episodes, VK_UP, kCtrl);
        EXPECT_EQ(SelectedLines(episodes), std::vector<int>{0});
        PressKey(episodes, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"Playing"});
        EXPECT_EQ(gPlaylist, std::vector<std::wstring>{server_.Url("/one.mp3")});
        EXPECT_EQ(gChapters.size(), 2u);
        EXPECT_EQ(server_.Requests("/chapters1.json").size(), 2u);
    });
    AfterDescription(script, dialog, L"The second", [&](HWND d) {
        EXPECT_EQ(gEvents, (Texts{"selectionadd 3", "statechange 3", "focus 2"}));
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PODCAST_EPISODES, LBN_DBLCLK), LPARAM(episodes));
        EXPECT_EQ(NewSpeech(), Texts{"Playing"});
        EXPECT_EQ(gPlaylist, std::vector<std::wstring>{server_.Url("/two.mp3")});
        EXPECT_TRUE(gChapters.empty());
        EXPECT_EQ(server_.Requests("/chapters1.json").size(), 2u) << "a double-click fetches no chapters";
        PressKey(episodes, VK_ESCAPE);
    });
    EXPECT_TRUE(RunDialog(script));
    UnhookWinEvent(hook);
    gWatchedList = nullptr;
}

namespace {

std::vector<std::string> StoredNames()
{
    std::vector<std::string> names;
    for (const PodcastSubscription& s : DbListPodcastSubscriptions())
        names.push_back(Utf8(s.name));
    return names;
}

// A message box of this thread: its text and caption, then the button.
Script& AnswerBox(Script& script, const wchar_t* caption, int button, std::wstring* text)
{
    return script.When(
        "the box " + WideToUtf8(caption),
        [caption] {
            HWND box = dialog_driver::FindDialog(caption);
            return box && GetDlgItem(box, 0xFFFF) ? box : nullptr;
        },
        [button, text](HWND box) {
            if (text)
                *text = Text(GetDlgItem(box, 0xFFFF));
            Press(box, button);
        });
}

void ShowTab(HWND dialog, int tab)
{
    HWND tabs = Item(dialog, IDC_PODCAST_TABS);
    SendMessageW(tabs, TCM_SETCURSEL, tab, 0);
    NMHDR header{tabs, UINT_PTR(IDC_PODCAST_TABS), UINT(TCN_SELCHANGE)};
    SendMessageW(dialog, WM_NOTIFY, IDC_PODCAST_TABS, LPARAM(&header));
}

}  // namespace

// Ctrl+Up and Ctrl+Down move a subscription and say where it went, at the
// ends they do nothing; Delete asks first; Refresh reloads the selected
// feed and marks it updated.
TEST_F(PodcastsDialog, SubscriptionsAreReorderedUnsubscribedAndRefreshed)
{
    AddThreeEpisodeFeed("/feed");
    Subscribe(L"Alpha", "/alpha");
    int beta = Subscribe(L"Beta", "/feed");
    Subscribe(L"Gamma", "/gamma");
    // Updated long ago, so that the refresh's mark shows.
    ASSERT_TRUE(DbStatement("UPDATE podcast_subscriptions SET last_updated = 1;").StepDone());
    std::wstring question;
    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        HWND list = Item(d, IDC_PODCAST_SUBSCRIPTIONS);
        struct Move {
            int line;
            UINT key;
            Texts said;
            Texts lines;
            int selected;
        } moves[] = {
            {0, VK_UP, {}, {"Alpha", "Beta", "Gamma"}, 0},
            {2, VK_DOWN, {}, {"Alpha", "Beta", "Gamma"}, 2},
            {1, VK_UP, {"Beta moved to top"}, {"Beta", "Alpha", "Gamma"}, 0},
            {0, VK_DOWN, {"Beta moved below Alpha"}, {"Alpha", "Beta", "Gamma"}, 1},
            {1, VK_DOWN, {"Beta moved below Gamma"}, {"Alpha", "Gamma", "Beta"}, 2},
        };
        for (const Move& move : moves) {
            SendMessageW(list, LB_SETCURSEL, move.line, 0);
            PressKey(list, move.key, kCtrl);
            EXPECT_EQ(NewSpeech(), move.said) << move.line;
            EXPECT_EQ(ListLines(list), move.lines) << move.line;
            EXPECT_EQ(StoredNames(), move.lines) << move.line;
            EXPECT_EQ(SelectedLine(list), move.selected) << move.line;
        }

        // Refresh: the selected feed loads, the focus stays on the list.
        SetFocus(list);
        SendMessageW(list, LB_SETCURSEL, 2, 0);
        Press(d, IDC_PODCAST_REFRESH);
        EXPECT_EQ(InTurn(NewSpeech()), "Loading episodes, 3 episodes");
        EXPECT_EQ(ListLines(Item(d, IDC_PODCAST_EPISODES)).size(), 3u);
        EXPECT_EQ(GetFocus(), list);
        for (const PodcastSubscription& s : DbListPodcastSubscriptions())
            EXPECT_EQ(s.last_updated > 1, s.id == beta) << Utf8(s.name);

        // Delete: No keeps it, Yes removes it.
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        PressKey(list, VK_DELETE);
        EXPECT_EQ(NewSpeech(), Texts{});
        EXPECT_EQ(ListLines(list), (Texts{"Alpha", "Gamma", "Beta"}));
        PressKey(list, VK_DELETE);
        EXPECT_EQ(NewSpeech(), Texts{"Unsubscribed"});
        EXPECT_EQ(ListLines(list), (Texts{"Alpha", "Beta"}));
        EXPECT_EQ(StoredNames(), (Texts{"Alpha", "Beta"}));
        // The episodes on show stay.
        EXPECT_EQ(ListLines(Item(d, IDC_PODCAST_EPISODES)).size(), 3u);
        PressKey(list, VK_ESCAPE);
    });
    AnswerBox(script, L"Unsubscribe", IDNO, &question);
    AnswerBox(script, L"Unsubscribe", IDYES, nullptr);
    EXPECT_TRUE(RunDialog(script));
    EXPECT_EQ(question, L"Unsubscribe from \"Gamma\"?");
}

// Add URL: a blank address keeps the Add Podcast dialog open with its
// warning; a feed is subscribed under its channel's title (or "Unknown
// Podcast"), once; a feed that will not load is explained.
TEST_F(PodcastsDialog, FeedsAreAddedByUrl)
{
    AddThreeEpisodeFeed("/feed");
    AddFeed("/untitled", "", {{"Only", "/one.mp3", "", "", ""}});
    AddFeed("/empty", "Empty Cast", {});
    struct Case {
        std::string path;  // of the loopback server
        bool padded;       // typed with blanks and a tab around it
        Texts said;
        Texts subscriptions;
        const wchar_t* reportCaption;
    } cases[] = {
        {"/feed", true, {"Fetching feed", "Podcast added"}, {"Loopback Cast"}, L""},
        {"/feed", false, {"Fetching feed", "Already subscribed or failed"}, {"Loopback Cast"}, L""},
        {"/untitled", false, {"Fetching feed", "Podcast added"}, {"Loopback Cast", "Unknown Podcast"}, L""},
        {"/missing",
         false,
         {"Fetching feed", "Failed to fetch feed"},
         {"Loopback Cast", "Unknown Podcast"},
         L"Podcast Fetch Failed"},
        {"/empty",
         false,
         {"Fetching feed", "Failed to fetch feed"},
         {"Loopback Cast", "Unknown Podcast"},
         L"Podcast Fetch Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        gReportCaption.clear();
        gReportText.clear();
        std::wstring typed = c.padded ? L" \t " + server_.Url(c.path) + L"  " : server_.Url(c.path);
        Script script;
        script.OnDialog(kPodcasts, [&](HWND d) {
            ShowTab(d, 1);
            EXPECT_TRUE(IsWindowVisible(Item(d, IDC_PODCAST_ADD_URL)));
            Press(d, IDC_PODCAST_ADD_URL);
            EXPECT_EQ(NewSpeech(), c.said);
            EXPECT_EQ(ListLines(Item(d, IDC_PODCAST_SUBSCRIPTIONS)), c.subscriptions);
            Press(d, IDCANCEL);
        });
        script.OnDialog(L"Add Podcast", [&](HWND add) {
            EXPECT_EQ(GetFocus(), Item(add, IDC_ADD_PODCAST_URL));
            SetWindowTextW(Item(add, IDC_ADD_PODCAST_URL), typed.c_str());
            Press(add, IDOK);
        });
        EXPECT_TRUE(RunDialog(script));
        EXPECT_EQ(StoredNames(), c.subscriptions);
        EXPECT_EQ(gReportCaption, c.reportCaption);
        if (*c.reportCaption) {
            EXPECT_EQ(gReportText.rfind(L"Feed URL:\r\n" + server_.Url(c.path) + L"\r\n\r\nHTTP status: ", 0), 0u)
                << WideToUtf8(gReportText);
        }
    }
    EXPECT_EQ(server_.Requests("/feed").size(), 2u) << "the feed is fetched before it is found subscribed";

    // Blanks alone: the warning, and the dialog stays until cancelled.
    std::wstring warning;
    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        Press(d, IDC_PODCAST_ADD_URL);
        EXPECT_EQ(NewSpeech(), Texts{});
        Press(d, IDCANCEL);
    });
    script.OnDialog(L"Add Podcast", [&](HWND add) {
        SetWindowTextW(Item(add, IDC_ADD_PODCAST_URL), L"  \t ");
        Press(add, IDOK);
        EXPECT_TRUE(IsWindowVisible(add));
        Press(add, IDCANCEL);
    });
    AnswerBox(script, L"Add Podcast", IDOK, &warning);
    EXPECT_TRUE(RunDialog(script));
    EXPECT_EQ(warning, L"Please enter a feed URL.");
}

namespace {

// The system's open-file dialog of that title: the path typed, then Open;
// an empty path cancels it.
Script& ChooseFile(Script& script, const wchar_t* title, const std::wstring& path)
{
    return script.OnDialog(title, [path](HWND dialog) {
        if (path.empty()) {
            Press(dialog, IDCANCEL);
            return;
        }
        HWND name = GetDlgItem(dialog, 0x47C);  // cmb13
        if (!name)
            name = GetDlgItem(dialog, 0x480);  // edt1
        ASSERT_NE(name, nullptr);
        SetWindowTextW(name, path.c_str());
        Press(dialog, IDOK);
    });
}

void WriteText(const std::wstring& path, const std::string& text) { std::ofstream(path.c_str()) << text; }

}  // namespace

// An OPML file's feeds subscribed in its order: a titled outline under its
// title without a fetch, an untitled one under its channel's title (or
// "Unknown Podcast" when the feed will not load), one already subscribed
// skipped, a group outline passed over; a file without feeds says so.
TEST_F(PodcastsDialog, FeedsAreImportedFromAnOpmlFile)
{
    AddFeed("/untitled", "Fetched Title", {{"Only", "/one.mp3", "", "", ""}});
    Subscribe(L"Already", "/already");
    std::wstring folder = scratch::FreshFolder(L"podcasts.opml");
    std::wstring list = folder + L"\\list.opml";
    WriteText(list,
              "<?xml version=\"1.0\"?><opml version=\"2.0\"><body><outline text=\"Group\">"
              "<outline type=\"rss\" text=\"Titled Cast\" xmlUrl=\"" +
                  Url("/titled") +
                  "\"/>"
                  "<outline type=\"rss\" xmlUrl=\"" +
                  Url("/untitled") +
                  "\"/>"
                  "<outline type=\"rss\" xmlurl=\"" +
                  Url("/missing") +
                  "\"/></outline>"
                  "<outline type=\"rss\" text=\"Again\" xmlUrl=\"" +
                  Url("/already") + "\"/></body></opml>");
    std::wstring none = folder + L"\\none.opml";
    WriteText(none, "<?xml version=\"1.0\"?><opml version=\"2.0\"><body><outline text=\"Group\"/></body></opml>");

    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        ShowTab(d, 1);
        for (const char* expected : {"Importing feeds, Imported 3 feeds, 1 skipped", "No feeds found in file", ""}) {
            Press(d, IDC_PODCAST_IMPORT_OPML);
            EXPECT_EQ(InTurn(NewSpeech()), expected);
        }
        EXPECT_EQ(ListLines(Item(d, IDC_PODCAST_SUBSCRIPTIONS)),
                  (Texts{"Already", "Fetched Title", "Titled Cast", "Unknown Podcast"}));
        Press(d, IDCANCEL);
    });
    ChooseFile(script, L"Import OPML", list);
    ChooseFile(script, L"Import OPML", none);
    ChooseFile(script, L"Import OPML", L"");
    EXPECT_TRUE(RunDialog(script));
    EXPECT_EQ(server_.Requests("/titled").size(), 0u);
    EXPECT_EQ(server_.Requests("/untitled").size(), 1u);
    EXPECT_EQ(server_.Requests("/missing").size(), 1u);
    EXPECT_EQ(server_.Requests("/already").size(), 0u);
    std::map<std::string, std::wstring> urls;
    for (const PodcastSubscription& s : DbListPodcastSubscriptions())
        urls[Utf8(s.name)] = s.feed_url;
    EXPECT_EQ(urls["Unknown Podcast"], server_.Url("/missing"));
    EXPECT_EQ(urls["Titled Cast"], server_.Url("/titled"));
    scratch::RemoveTree(folder);
}

// The Search page: the directory's answer as lines (with the artist when
// there is one), Enter on a result previews its first episode, Subscribe
// (or a double-click) subscribes to it once.
TEST_F(PodcastsDialog, TheDirectoryIsSearchedPreviewedAndSubscribedTo)
{
    AddThreeEpisodeFeed("/feed");
    AddFeed("/empty", "Empty Cast", {});
    Route answer;
    answer.contentType = "application/json";
    answer.body =
        "{\"resultCount\":2,\"results\":[{\"wrapperType\":\"track\",\"artistName\":\"Ann Example\","
        "\"collectionName\":\"Rock Talk\",\"feedUrl\":\"" +
        Url("/feed") + "\"},{\"wrapperType\":\"track\",\"collectionName\":\"Roll Call\",\"feedUrl\":\"" +
        Url("/empty") + "\"}]}";
    server_.Add("/search", answer);
    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        ShowTab(d, 1);
        HWND term = Item(d, IDC_PODCAST_SEARCH_TERM);
        HWND results = Item(d, IDC_PODCAST_RESULTS);
        EXPECT_TRUE(IsWindowVisible(results));
        EXPECT_FALSE(IsWindowVisible(Item(d, IDC_PODCAST_SUBSCRIPTIONS)));
        // Nothing to search for: said so.
        SetFocus(term);
        PressKey(term, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"Enter a search term"});
        SetWindowTextW(term, L"rock & roll");
        PressKey(term, VK_RETURN);
        EXPECT_EQ(InTurn(NewSpeech()), "Searching, 2 results");
        EXPECT_EQ(server_.Targets("/search"),
                  (std::vector<std::string>{"/search?term=rock+%26+roll&media=podcast&limit=25"}));
        EXPECT_EQ(ListLines(results), (Texts{"Rock Talk - Ann Example", "Roll Call"}));
        EXPECT_EQ(SelectedLine(results), 0);
        EXPECT_EQ(GetFocus(), results);

        // Preview: the first episode plays; a feed without episodes says so.
        PressKey(results, VK_RETURN);
        EXPECT_EQ(InTurn(NewSpeech()), "Loading preview, Playing");
        EXPECT_EQ(gPlaylist, std::vector<std::wstring>{server_.Url("/one.mp3")});
        EXPECT_NE(gOutputStream, 0u);
        SendMessageW(results, LB_SETCURSEL, 1, 0);
        PressKey(results, VK_RETURN);
        EXPECT_EQ(InTurn(NewSpeech()), "Loading preview, No episodes found");
        EXPECT_EQ(gPlaylist, std::vector<std::wstring>{server_.Url("/one.mp3")});
        EXPECT_TRUE(ListLines(Item(d, IDC_PODCAST_EPISODES)).empty()) << "the Subscriptions page is not touched";

        Press(d, IDC_PODCAST_SUBSCRIBE);
        EXPECT_EQ(NewSpeech(), Texts{"Subscribed"});
        Press(d, IDC_PODCAST_SUBSCRIBE);
        EXPECT_EQ(NewSpeech(), Texts{"Already subscribed or failed"});
        SendMessageW(results, LB_SETCURSEL, 0, 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PODCAST_RESULTS, LBN_DBLCLK), LPARAM(results));
        EXPECT_EQ(NewSpeech(), Texts{"Subscribed"});
        EXPECT_EQ(ListLines(Item(d, IDC_PODCAST_SUBSCRIPTIONS)), (Texts{"Rock Talk", "Roll Call"}));
        EXPECT_EQ(SelectedLine(Item(d, IDC_PODCAST_SUBSCRIPTIONS)), 1) << "the selected subscription stays so";
        SendMessageW(results, LB_SETCURSEL, WPARAM(-1), 0);
        Press(d, IDC_PODCAST_SUBSCRIBE);
        EXPECT_EQ(NewSpeech(), Texts{"Select a podcast first"});
        PressKey(results, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"Select a podcast first"});

        // An answer without results.
        Route empty;
        empty.contentType = "application/json";
        empty.body = "{\"resultCount\":0,\"results\":[]}";
        server_.Add("/search", empty);
        Press(d, IDC_PODCAST_SEARCH);
        EXPECT_EQ(InTurn(NewSpeech()), "Searching, No results");
        EXPECT_TRUE(ListLines(results).empty());
        Press(d, IDCANCEL);
    });
    EXPECT_TRUE(RunDialog(script));
    EXPECT_EQ(StoredNames(), (Texts{"Rock Talk", "Roll Call"}));
}

// The Download button: nothing selected, one episode, and the same episode
// again once its file is there.
TEST_F(PodcastsDialog, TheDownloadButtonFetchesTheSelectedEpisode)
{
    AddThreeEpisodeFeed("/feed");
    Subscribe(L"Loopback Cast", "/feed");
    std::wstring folder = scratch::FreshFolder(L"podcasts.downloads");
    std::wstring savedPath = gDownloadsPath;
    gDownloadsPath = folder;
    HWND dialog = nullptr;
    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        dialog = d;
        HWND episodes = Item(d, IDC_PODCAST_EPISODES);
        Press(d, IDC_PODCAST_DOWNLOAD);
        EXPECT_EQ(NewSpeech(), Texts{"No episode selected"});
        OpenSubscription(d, 0);
        NewSpeech();
        SendMessageW(episodes, LB_SETSEL, FALSE, -1);
        SendMessageW(episodes, LB_SETSEL, TRUE, 1);
        Press(d, IDC_PODCAST_DOWNLOAD);
        EXPECT_EQ(NewSpeech(), Texts{"Downloading"});
    });
    script.When(
        "the download's end", [&] { return GetDownloadManager().IsIdle() ? dialog : nullptr; },
        [&](HWND d) {
            EXPECT_EQ(NewSpeech(), Texts{"Download complete"});
            Press(d, IDC_PODCAST_DOWNLOAD);
            EXPECT_EQ(NewSpeech(), Texts{"All selected episodes already downloaded"});
            Press(d, IDCANCEL);
        });
    EXPECT_TRUE(RunDialog(script));
    std::ifstream saved((folder + L"\\Two.mp3").c_str(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), player_test::SilentMp3Frames(3.0));
    saved.close();
    gDownloadsPath = savedPath;
    scratch::RemoveTree(folder);
}

// An episode whose audio will not open is reported by the player (its
// box), and the dialog never follows that with "Playing": not for Enter,
// a double-click or a preview.
TEST_F(PodcastsDialog, AnEpisodeThatWillNotOpenIsNotSaidToPlay)
{
    AddFeed("/gone", "Gone Cast", {{"Gone", "/gone.mp3", "", "", ""}, {"Lost", "/lost.mp3", "", "", ""}});
    Subscribe(L"Gone Cast", "/gone");
    Route answer;
    answer.contentType = "application/json";
    answer.body = "{\"results\":[{\"collectionName\":\"Gone Cast\",\"feedUrl\":\"" + Url("/gone") + "\"}]}";
    server_.Add("/search", answer);
    Script script;
    script.OnDialog(kPodcasts, [&](HWND d) {
        OpenSubscription(d, 0);
        EXPECT_EQ(InTurn(NewSpeech()), "Loading episodes, 2 episodes");
        HWND episodes = Item(d, IDC_PODCAST_EPISODES);
        PressKey(episodes, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{});
        SendMessageW(episodes, LB_SETSEL, TRUE, 1);
        PressKey(episodes, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{});
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PODCAST_EPISODES, LBN_DBLCLK), LPARAM(episodes));
        EXPECT_EQ(NewSpeech(), Texts{});

        ShowTab(d, 1);
        SetWindowTextW(Item(d, IDC_PODCAST_SEARCH_TERM), L"gone");
        Press(d, IDC_PODCAST_SEARCH);
        EXPECT_EQ(InTurn(NewSpeech()), "Searching, 1 results");
        PressKey(Item(d, IDC_PODCAST_RESULTS), VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{"Loading preview"});
        EXPECT_EQ(gOutputStream, 0u);
        Press(d, IDCANCEL);
    });
    EXPECT_TRUE(RunDialog(script));
    EXPECT_EQ(server_.Requests("/lost.mp3").size(), 1u) << "the second of two selected was tried too";
}
