// uses: desktop_and_sink, resources
// The Internet Radio dialog on the desktop, driven by its keys: the
// favourites on a real database (reorder, edit, delete, copy, play), the
// searches against a loopback directory, playing a result into the engine,
// the stream menu, Add to Favorites, the country list of a failed request,
// and the main window's Ctrl+D with its checks.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "foundation/app_window.h"
#include "online/endpoints.h"
#include "online/radio_countries.h"
#include "online/radio_dialog.h"
#include "online/radio_dialog_parts.h"
#include "online/radio_fetch.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/url_stream.h"
#include "playback/player_streams.h"
#include "playback/playlist.h"
#include "radio_test_support.h"
#include "resources/radio_ids.h"
#include "shell/command_ids.h"

using dialog_driver::kCtrl;
using dialog_driver::PressKey;
using Texts = std::vector<std::string>;
using namespace radio_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new RadioEnvironment);

// The caption the driver matches to find the radio dialog. The Add Radio Station and Edit Station
// dialogs are matched by their own captions further down.
constexpr wchar_t kRadio[] = L"Internet Radio";

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// IsWindowVisible is true only when the control and all of its parents are shown, so a control on
// a hidden tab page reads false here.
bool Visible(HWND dialog, int id) { return IsWindowVisible(Item(dialog, id)) != FALSE; }

// False without asking BASS while there is no output stream. It is true only once BASS reports the
// channel as playing, so a When step built on it waits until a live URL has connected and started.
bool Playing() { return gOutputStream && BASS_ChannelIsActive(gOutputStream) == BASS_ACTIVE_PLAYING; }

void ChooseSource(HWND dialog, int source)
{
    // CB_SETCURSEL changes the selection without notifying the parent. The CBN_SELCHANGE a user's
    // choice would cause is therefore sent by hand, with the combo's handle in lParam as in a real
    // notification.
    SendMessageW(Item(dialog, IDC_RADIO_SOURCE), CB_SETCURSEL, source, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_RADIO_SOURCE, CBN_SELCHANGE),
                 LPARAM(Item(dialog, IDC_RADIO_SOURCE)));
}

void ShowTab(HWND dialog, int tab)
{
    HWND tabs = Item(dialog, IDC_RADIO_TABS);
    // TCM_SETCURSEL sends no TCN_SELCHANGE either, so the notification the dialog reacts to is
    // built here: the sender, its id, then the code, in NMHDR order.
    SendMessageW(tabs, TCM_SETCURSEL, tab, 0);
    NMHDR header{tabs, UINT_PTR(IDC_RADIO_TABS), UINT(TCN_SELCHANGE)};
    SendMessageW(dialog, WM_NOTIFY, IDC_RADIO_TABS, LPARAM(&header));
}

// Types a search and presses Enter in the search field.
void Search(HWND dialog, const wchar_t* text)
{
    SetWindowTextW(Item(dialog, IDC_RADIO_QUERY), text);
    // Enter is pressed on the query field itself, so the field needs the focus first, as it would
    // have after the user typed.
    SetFocus(Item(dialog, IDC_RADIO_QUERY));
    PressKey(Item(dialog, IDC_RADIO_QUERY), VK_RETURN);
}

// A popup menu of this thread, once it shows.
HWND StreamMenu() { return dialog_driver::FindThreadWindow(L"#32768"); }

// Each test starts with every radio directory pointing at this fixture's loopback server, no
// stored favourites, no open media and no speech pending.
class RadioDialog : public ::testing::Test {
protected:
    // Runs once, before the suite's first test.
    static void SetUpTestSuite() { velmora::audio::RegisterUrlStreams(); }
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ready());
        // All three directories share one server, so the tests tell them apart by path alone.
        for (Endpoint e : {ENDPOINT_RADIO_DIRECTORY, ENDPOINT_TUNEIN, ENDPOINT_IHEART})
            SetEndpointBase(e, server_.Url(""));
        Route live;
        // Ten seconds of silent MP3 with no Content-Length, served again and again. It acts as a
        // live stream that never ends, so once started it stays playing until CloseMedia.
        live.body = player_test::SilentMp3Frames(10.0);
        live.withLength = false;
        live.endless = true;
        server_.Add("/live", live);
        server_.Add("/other", live);
        RemoveAllFavorites();
        player_test::CloseMedia();
        // The result is dropped so that each later NewSpeech call returns only what its own step
        // caused to be said.
        NewSpeech();
    }
    // Closes the endless stream connections before the server member is destroyed along with the
    // fixture.
    void TearDown() override { player_test::CloseMedia(); }

    using Route = http_test::Route;
    // Also used below for PLS, M3U and OPML bodies. The content type is only a label there.
    static Route Json(const std::string& body)
    {
        Route route;
        route.body = body;
        route.contentType = "application/json";
        return route;
    }
    // UTF-8 form for building JSON bodies and comparing with WindowText and StoredFavorites. The
    // wide form is what the playlist and the database hold.
    std::string Url(const std::string& path) { return Utf8(server_.Url(path)); }
    std::wstring WideUrl(const std::string& path) { return server_.Url(path); }

    // Runs the dialog while the steps play; true when every step was done
    // and it closed by itself.
    static bool RunDialog(dialog_driver::Script& script)
    {
        // Run calls the lambda and plays the registered steps as their dialogs or conditions
        // appear.
        return script.Run([] { ShowRadioDialog(); });
    }

    http_test::Server server_;
};

}  // namespace

TEST_F(RadioDialog, FavoritesAreReorderedEditedRemovedAndCopiedFromTheKeyboard)
{
    // Inserted in this order, and the list shows them in this order, not sorted: "bravo" stays
    // second despite its small letter.
    DbInsertRadioFavorite(L"Alpha", L"http://a/1");
    DbInsertRadioFavorite(L"bravo", L"http://b/2");
    DbInsertRadioFavorite(L"Charlie", L"http://c/3");
    DbInsertRadioFavorite(L"Delta", L"http://d/4");
    dialog_driver::Script script;
    script.OnDialog(kRadio, [&](HWND d) {
        HWND list = Item(d, IDC_RADIO_FAVORITES);
        EXPECT_EQ(ListLines(list), (Texts{"Alpha", "bravo", "Charlie", "Delta"}));
        EXPECT_EQ(GetFocus(), list);
        EXPECT_EQ(SelectedLine(list), 0);
        EXPECT_TRUE(Visible(d, IDC_RADIO_FAVORITES));
        EXPECT_FALSE(Visible(d, IDC_RADIO_RESULTS));

        // Nothing above the first.
        PressKey(list, VK_UP, kCtrl);
        EXPECT_EQ(NewSpeech(), Texts{});
        PressKey(list, VK_DOWN, kCtrl);
        // The spoken text names the neighbour the line passed. The database order changes at once,
        // as the next check shows.
        EXPECT_EQ(NewSpeech(), Texts{"Alpha moved below bravo"});
        EXPECT_EQ(SelectedLine(list), 1);
        EXPECT_EQ(StoredFavorites(),
                  (Texts{"bravo=http://b/2", "Alpha=http://a/1", "Charlie=http://c/3", "Delta=http://d/4"}));
        PressKey(list, VK_UP, kCtrl);
        // Back at index 0, the move is said as "to top" rather than naming a neighbour.
        EXPECT_EQ(NewSpeech(), Texts{"Alpha moved to top"});
        EXPECT_EQ(ListLines(list), (Texts{"Alpha", "bravo", "Charlie", "Delta"}));
        EXPECT_EQ(SelectedLine(list), 0);
        // A plain arrow only moves the selection.
        PressKey(list, VK_DOWN);
        EXPECT_EQ(SelectedLine(list), 1);
        EXPECT_EQ(NewSpeech(), Texts{});
        // Nothing below the last.
        SendMessageW(list, LB_SETCURSEL, 3, 0);
        PressKey(list, VK_DOWN, kCtrl);
        EXPECT_EQ(NewSpeech(), Texts{});
        // The order survives a new favourite, which goes to the end.
        DbInsertRadioFavorite(L"Aardvark", L"http://e/5");
        // Inserted while the dialog is open, so the list does not show it yet. It appears only
        // when the list is reloaded after the delete below.
        EXPECT_EQ(StoredFavorites().back(), "Aardvark=http://e/5");

        SendMessageW(list, LB_SETCURSEL, 2, 0);
        PressKey(list, 'C', kCtrl);
        EXPECT_EQ(NewSpeech(), Texts{"URL copied"});
        EXPECT_EQ(ClipboardText(), "http://c/3");

        // Removing the last line selects the new last.
        SendMessageW(list, LB_SETCURSEL, 3, 0);
        PressKey(list, VK_DELETE);
        EXPECT_EQ(NewSpeech(), Texts{"Station removed"});
        // Before the delete the list held Alpha, bravo, Charlie, Delta. The reload after removing
        // Delta picks up Aardvark, so four lines remain and index 3 is now Aardvark.
        EXPECT_EQ(ListLines(list), (Texts{"Alpha", "bravo", "Charlie", "Aardvark"}));
        EXPECT_EQ(SelectedLine(list), 3);

        // F2: edited with blanks around the texts, stored trimmed.
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        // Opens Edit Station. Steps registered under the same caption are used in order: this
        // press meets the step at 308, and the next two meet the steps at 316 and 320.
        PressKey(list, VK_F2);
        EXPECT_EQ(NewSpeech(), Texts{"Station updated"});
        EXPECT_EQ(ListLines(list), (Texts{"Alpha", "Bravo FM", "Charlie", "Aardvark"}));
        EXPECT_EQ(SelectedLine(list), 1);
        // An edit left blank changes nothing and says nothing; Escape too.
        PressKey(list, VK_F2);
        PressKey(list, VK_F2);
        EXPECT_EQ(NewSpeech(), Texts{});
        // The trimmed URL from the first edit is still stored; neither the blank edit nor the
        // escaped one touched it.
        EXPECT_EQ(StoredFavorites()[1], "Bravo FM=http://b/fm");
        // Escape on the list closes the radio dialog itself, which lets Run see it end by itself.
        PressKey(list, VK_ESCAPE);
    });
    script.OnDialog(L"Edit Station", [](HWND e) {
        // The editor opens filled from the selected favourite, with the focus on the name.
        EXPECT_EQ(WindowText(Item(e, IDC_STATION_NAME)), "bravo");
        EXPECT_EQ(WindowText(Item(e, IDC_STATION_URL)), "http://b/2");
        EXPECT_EQ(GetFocus(), Item(e, IDC_STATION_NAME));
        SetWindowTextW(Item(e, IDC_STATION_NAME), L" \tBravo FM  ");
        SetWindowTextW(Item(e, IDC_STATION_URL), L"  http://b/fm\t");
        dialog_driver::Press(e, IDOK);
    });
    script.OnDialog(L"Edit Station", [](HWND e) {
        SetWindowTextW(Item(e, IDC_STATION_NAME), L"  \t ");
        dialog_driver::Press(e, IDOK);
    });
    script.OnDialog(L"Edit Station", [](HWND e) {
        SetWindowTextW(Item(e, IDC_STATION_NAME), L"Not kept");
        PressKey(Item(e, IDC_STATION_NAME), VK_ESCAPE);
    });
    EXPECT_TRUE(RunDialog(script));
}

// Every key that acts on a favourite says why it cannot: the list is
// empty, or no line is selected. None of them acts.
TEST_F(RadioDialog, AnEmptyListSaysSoAndDeletingTheOnlyLineLeavesNoSelection)
{
    dialog_driver::Script script;
    script.OnDialog(kRadio, [&](HWND d) {
        HWND list = Item(d, IDC_RADIO_FAVORITES);
        // What each key says, heard one by one.
        auto answers = [&] {
            const struct {
                UINT key;
                int modifiers;
            } keys[] = {{VK_RETURN, 0}, {VK_F2, 0}, {VK_DELETE, 0}, {'C', kCtrl}, {VK_UP, kCtrl}, {VK_DOWN, kCtrl}};
            Texts said;
            for (const auto& k : keys) {
                PressKey(list, k.key, k.modifiers);
                Texts one = NewSpeech();
                said.insert(said.end(), one.begin(), one.end());
            }
            return said;
        };
        EXPECT_EQ(SelectedLine(list), -1);
        // Each of the six keys says its line exactly once, hence six equal entries.
        EXPECT_EQ(answers(), Texts(6, "No favorites"));
        EXPECT_TRUE(gPlaylist.empty());

        DbInsertRadioFavorite(L"Only", WideUrl("/live").c_str());
        // Reloading shows the new favourite with no line selected, which is the second case the
        // keys must answer.
        LoadRadioFavorites(d);  // nothing selected
        EXPECT_EQ(answers(), Texts(6, "Select a station first"));
        EXPECT_TRUE(gPlaylist.empty());
        // Delete without a selection removed nothing from the database.
        EXPECT_EQ(StoredFavorites().size(), 1u);

        SendMessageW(list, LB_SETCURSEL, 0, 0);
        PressKey(list, VK_DELETE);
        EXPECT_EQ(NewSpeech(), Texts{"Station removed"});
        // With no line left there is nothing to select, so the selection is -1 rather than 0.
        EXPECT_EQ(SelectedLine(list), -1);
        EXPECT_TRUE(StoredFavorites().empty());
        dialog_driver::Press(d, IDCANCEL);
    });
    EXPECT_TRUE(RunDialog(script));
}

TEST_F(RadioDialog, CtrlTabTurnsThePages)
{
    dialog_driver::Script script;
    script.OnDialog(kRadio, [&](HWND d) {
        HWND tabs = Item(d, IDC_RADIO_TABS);
        // Ctrl+Tab from inside the favourites list still turns to the second page, and the focus
        // lands on the tab control.
        PressKey(Item(d, IDC_RADIO_FAVORITES), VK_TAB, kCtrl);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
        EXPECT_TRUE(Visible(d, IDC_RADIO_RESULTS));
        EXPECT_FALSE(Visible(d, IDC_RADIO_FAVORITES));
        EXPECT_EQ(GetFocus(), tabs);
        PressKey(tabs, VK_TAB, kCtrl | dialog_driver::kShift);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
        EXPECT_TRUE(Visible(d, IDC_RADIO_FAVORITES));
        dialog_driver::Press(d, IDCANCEL);
    });
    EXPECT_TRUE(RunDialog(script));
}

TEST_F(RadioDialog, AFavoriteReplacesThePlaylistAndPlays)
{
    // A playlist of two local items with the second one current lets the test see the favourite
    // replace both entries and reset the index to 0.
    std::wstring song = player_test::WriteFixture(L"song.wav", player_test::Wav(8000, 1, 30.0));
    ReplacePlaylist({song, song});
    PlayPlaylistItem(1, true);
    ASSERT_EQ(gCurrentIndex, 1);
    DbInsertRadioFavorite(L"Live", WideUrl("/live").c_str());
    DbInsertRadioFavorite(L"Other", WideUrl("/other").c_str());
    dialog_driver::Script script;
    // The first favourite is selected when the dialog opens, so Enter plays Live.
    script.OnDialog(kRadio, [&](HWND d) { PressKey(Item(d, IDC_RADIO_FAVORITES), VK_RETURN); });
    script.When(
        "the favourite to play", [] { return Playing() ? dialog_driver::FindDialog(kRadio) : nullptr; },
        [&](HWND d) {
            EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{WideUrl("/live")}));
            EXPECT_EQ(gCurrentIndex, 0);
            EXPECT_TRUE(gIsLiveStream);
            // A double-click plays the line too.
            HWND list = Item(d, IDC_RADIO_FAVORITES);
            SendMessageW(list, LB_SETCURSEL, 1, 0);
            // A double-click notification sent by hand, as the list box would send it.
            SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_RADIO_FAVORITES, LBN_DBLCLK), LPARAM(list));
        });
    script.When(
        "the other favourite to play",
        [&] { return Playing() && gPlaylist[0] == WideUrl("/other") ? dialog_driver::FindDialog(kRadio) : nullptr; },
        [](HWND d) { dialog_driver::Press(d, IDCANCEL); });
    EXPECT_TRUE(RunDialog(script));
    // One request: the double-click opened the second stream once.
    EXPECT_EQ(server_.Requests("/other").size(), 1u);
}

TEST_F(RadioDialog, SearchingTheCommunityDirectory)
{
    // The first station's url_resolved points at a PLS on the server. The second has only a url
    // and a zero bitrate.
    server_.Add("/json/stations/search", Json("[{\"name\":\"Jazz One\",\"url_resolved\":\"" + Url("/one.pls") +
                                              "\",\"country\":\"Germany\",\"bitrate\":128},"
                                              "{\"name\":\"Jazz Two\",\"url\":\"" +
                                              Url("/other") + "\",\"bitrate\":0}]"));
    // The PLS leads to /live, so playing the first result ends on /live rather than the playlist
    // address.
    server_.Add("/one.pls", Json("[playlist]\nFile1=" + Url("/live") + "\n"));
    dialog_driver::Script script;
    script.OnDialog(kRadio, [&](HWND d) {
        // The failed country request leaves "(Any)" alone.
        EXPECT_EQ(ComboItems(Item(d, IDC_RADIO_COUNTRY)), Texts{"(Any)"});
        ShowTab(d, 1);
        EXPECT_FALSE(Visible(d, IDC_RADIO_FAVORITES));
        // With the community directory, the default source, every search control shows, the
        // country box included.
        for (int id : {IDC_RADIO_SOURCE, IDC_RADIO_QUERY, IDC_RADIO_SEARCH, IDC_RADIO_RESULTS, IDC_RADIO_COUNTRY,
                       IDC_RADIO_COUNTRY_LABEL, IDC_RADIO_ADD_RESULT})
            EXPECT_TRUE(Visible(d, id)) << id;

        // Neither text nor country; then a country alone.
        Search(d, L"");
        // Empty text with "(Any)" as country gives this message without any request, as the target
        // list at 473 shows.
        EXPECT_EQ(NewSpeech(), Texts{"Enter a search term"});
        SetWindowTextW(Item(d, IDC_RADIO_COUNTRY), L"Germany");
        // A country alone is enough; its request orders by click count.
        Search(d, L"");
        EXPECT_EQ(InTurn(NewSpeech()), "Searching, Found 2 stations");
        SetWindowTextW(Item(d, IDC_RADIO_COUNTRY), L"(Any)");
        Search(d, L"jazz");
        EXPECT_EQ(InTurn(NewSpeech()), "Searching, Found 2 stations");
        HWND results = Item(d, IDC_RADIO_RESULTS);
        // Jazz Two has no country and a zero bitrate, so only its name is shown.
        EXPECT_EQ(ListLines(results), (Texts{"Jazz One (Germany) [128k]", "Jazz Two"}));
        EXPECT_EQ(SelectedLine(results), 0);
        EXPECT_EQ(GetFocus(), results);

        // Copy the second's stream, then play the first through its playlist.
        SendMessageW(results, LB_SETCURSEL, 1, 0);
        PressKey(results, 'C', kCtrl);
        EXPECT_EQ(NewSpeech(), Texts{"URL copied"});
        // Without url_resolved, the plain url is what gets copied.
        EXPECT_EQ(ClipboardText(), Url("/other"));
        SendMessageW(results, LB_SETCURSEL, 0, 0);
        PressKey(results, VK_RETURN);
    });
    script.When(
        "the result to play", [] { return Playing() ? dialog_driver::FindDialog(kRadio) : nullptr; },
        [&](HWND d) {
            EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{WideUrl("/live")}));
            // The favourite stores the stream the playlist led to, under the result's name.
            dialog_driver::Press(d, IDC_RADIO_ADD_RESULT);
            EXPECT_EQ(NewSpeech(), Texts{"Added to favorites"});
            EXPECT_EQ(StoredFavorites(), Texts{"Jazz One=" + Url("/live")});
            EXPECT_EQ(ListLines(Item(d, IDC_RADIO_FAVORITES)), Texts{"Jazz One"});

            // The directory goes down: the old results go, and it says so.
            SetEndpointBase(ENDPOINT_RADIO_DIRECTORY, server_.ClosedPortUrl(""));
            Search(d, L"jazz");
            EXPECT_EQ(InTurn(NewSpeech()), "Searching, No stations found");
            EXPECT_EQ(ListLines(Item(d, IDC_RADIO_RESULTS)), Texts{});
            dialog_driver::Press(d, IDC_RADIO_ADD_RESULT);
            // The earlier results were cleared, so nothing is selected to add.
            EXPECT_EQ(NewSpeech(), Texts{"Select a station first"});
            // Escape on the results closes the dialog.
            PressKey(Item(d, IDC_RADIO_RESULTS), VK_ESCAPE);
        });
    EXPECT_TRUE(RunDialog(script));
    // Exactly two requests: the empty search sent none and the failed one never arrived.
    EXPECT_EQ(server_.Targets("/json/stations/search"),
              (Texts{"/json/stations/search?limit=100&hidebroken=true&country=Germany&order=clickcount&reverse=true",
                     "/json/stations/search?limit=100&hidebroken=true&name=jazz"}));
}

TEST_F(RadioDialog, SeveralStreamsArePickedFromAMenu)
{
    // A TuneIn answer in OPML with one audio station, whose URL is the Tune.ashx link below.
    server_.Add("/Search.ashx", Json("<opml><body><outline type=\"audio\" text=\"Two Streams\" URL=\"" +
                                     Url("/Tune.ashx") + "\" subtext=\"Paris\" bitrate=\"64\"/></body></opml>"));
    // Two streams, so choosing the station needs a menu.
    server_.Add("/Tune.ashx", Json("#EXTM3U\n#EXTINF:-1,High & Mighty\n" + Url("/live") + "\n#EXTINF:-1,Low\n" +
                                   Url("/other") + "\n"));
    // Returns a menu step that presses Down the given number of times and then Enter, or Escape
    // for zero to dismiss the menu. The keys are posted because the menu's own modal loop reads
    // them from the queue.
    auto choose = [](int downs) {
        return [downs](HWND menu) {
            for (int i = 0; i < downs; ++i)
                PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(menu, WM_KEYDOWN, downs ? VK_RETURN : VK_ESCAPE, 0);
        };
    };
    dialog_driver::Script script;
    script.OnDialog(kRadio, [&](HWND d) {
        ShowTab(d, 1);
        ChooseSource(d, STATION_SOURCE_TUNEIN);
        // The country belongs to the community directory alone.
        EXPECT_FALSE(Visible(d, IDC_RADIO_COUNTRY));
        EXPECT_FALSE(Visible(d, IDC_RADIO_COUNTRY_LABEL));
        // Typed while the box is hidden; the TuneIn request at 531 carries no country.
        SetWindowTextW(Item(d, IDC_RADIO_COUNTRY), L"France");
        Search(d, L"");
        // TuneIn needs search text; a country is not enough.
        EXPECT_EQ(NewSpeech(), Texts{"Enter a search term"});
        Search(d, L"two");
        EXPECT_EQ(InTurn(NewSpeech()), "Searching, Found 1 stations");
        HWND results = Item(d, IDC_RADIO_RESULTS);
        EXPECT_EQ(ListLines(results), Texts{"Two Streams (Paris) [64k]"});
        // Enter: the menu, the second stream chosen.
        PressKey(results, VK_RETURN);
        // Checked as soon as the key returns, so the menu was shown and closed while Enter was
        // being handled.
        EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{WideUrl("/other")}));
        // Dismissed after Enter: silent; after Ctrl+C: said.
        PressKey(results, VK_RETURN);
        EXPECT_EQ(NewSpeech(), Texts{});
        PressKey(results, 'C', kCtrl);
        EXPECT_EQ(NewSpeech(), Texts{"Could not get stream URL"});
        // Add to Favorites takes the chosen stream under the result's name.
        dialog_driver::Press(d, IDC_RADIO_ADD_RESULT);
        EXPECT_EQ(NewSpeech(), Texts{"Added to favorites"});
        EXPECT_EQ(StoredFavorites(), Texts{"Two Streams=" + Url("/live")});
        ChooseSource(d, STATION_SOURCE_RADIO_BROWSER);
        EXPECT_TRUE(Visible(d, IDC_RADIO_COUNTRY));
        dialog_driver::Press(d, IDCANCEL);
    });
    script.When("the stream menu", StreamMenu, [](HWND menu) {
        // MN_GETHMENU yields the popup's menu. There are two items, one per stream in the M3U. Two
        // Downs then Enter choose the second, /other.
        EXPECT_EQ(GetMenuItemCount(HMENU(SendMessageW(menu, MN_GETHMENU, 0, 0))), 2);
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    script.When("the menu again", StreamMenu, choose(0));
    script.When("the menu for the copy", StreamMenu, choose(0));
    script.When("the menu for the favourite", StreamMenu, choose(1));
    EXPECT_TRUE(RunDialog(script));
    EXPECT_EQ(server_.Targets("/Search.ashx"), Texts{"/Search.ashx?query=two"});
}

TEST_F(RadioDialog, IHeartStationsWithoutStreamsAreSaidSo)
{
    // Station 42's details below hold no streams; station 43's hold exactly one.
    server_.Add("/api/v2/content/liveStations",
                Json("{\"hits\":[{\"id\":42,\"name\":\"Quiet\",\"city\":\"Reno\",\"state\":\"NV\"},"
                     "{\"id\":43,\"name\":\"One Stream\"}]}"));
    server_.Add("/api/v2/content/liveStations/42", Json("{\"hits\":[{\"id\":42}]}"));
    server_.Add("/api/v2/content/liveStations/43",
                Json("{\"hits\":[{\"streams\":{\"secure_shoutcast_stream\":\"" + Url("/live") + "\"}}]}"));
    dialog_driver::Script script;
    script.OnDialog(kRadio, [&](HWND d) {
        ShowTab(d, 1);
        ChooseSource(d, STATION_SOURCE_IHEART);
        Search(d, L"quiet");
        EXPECT_EQ(InTurn(NewSpeech()), "Searching, Found 2 stations");
        HWND results = Item(d, IDC_RADIO_RESULTS);
        // City and state are joined into the location; a station with neither shows only its name.
        EXPECT_EQ(ListLines(results), (Texts{"Quiet (Reno, NV)", "One Stream"}));
        PressKey(results, VK_RETURN);
        // The first line is selected, and its details list no stream.
        EXPECT_EQ(NewSpeech(), Texts{"Could not get stream URL"});
        dialog_driver::Press(d, IDC_RADIO_ADD_RESULT);
        EXPECT_EQ(NewSpeech(), Texts{"Could not get stream URL"});
        EXPECT_TRUE(gPlaylist.empty());
        // A single stream plays without a menu.
        SendMessageW(results, LB_SETCURSEL, 1, 0);
        // With one stream there is no menu step registered, and the playlist is set before the key
        // returns.
        PressKey(results, VK_RETURN);
        EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{WideUrl("/live")}));
        dialog_driver::Press(d, IDCANCEL);
    });
    EXPECT_TRUE(RunDialog(script));
    EXPECT_TRUE(StoredFavorites().empty());
}

TEST_F(RadioDialog, AddButtonTakesTheStreamPlayingAndKeepsLongUrls)
{
    // A 3000-character query makes sure the whole URL goes through the dialog and the database
    // uncut.
    std::wstring longUrl = WideUrl("/live") + L"?" + std::wstring(3000, L'x');
    ReplacePlaylist({longUrl});
    // A current index is all the Add button needs to take the URL; nothing has to be playing.
    SetCurrentIndex(0);
    dialog_driver::Script script;
    script.OnDialog(kRadio, [&](HWND d) {
        dialog_driver::Press(d, IDC_RADIO_ADD);
        EXPECT_EQ(NewSpeech(), Texts{"Station added"});
        // The blank name is listed exactly as typed, three spaces.
        EXPECT_EQ(ListLines(Item(d, IDC_RADIO_FAVORITES)), Texts{"   "});
        dialog_driver::Press(d, IDCANCEL);
    });
    script.OnDialog(L"Add Radio Station", [&](HWND a) {
        EXPECT_EQ(WindowText(Item(a, IDC_STATION_URL)), Utf8(longUrl));
        EXPECT_EQ(GetFocus(), Item(a, IDC_STATION_NAME));
        // A name of blanks is taken as typed.
        SetWindowTextW(Item(a, IDC_STATION_NAME), L"   ");
        dialog_driver::Press(a, IDOK);
    });
    EXPECT_TRUE(RunDialog(script));
    EXPECT_EQ(StoredFavorites(), Texts{"   =" + Utf8(longUrl)});
}

TEST_F(RadioDialog, CtrlDKeepsTheStreamPlayingUnlessItIsNoneOrKnown)
{
    // Sent straight to the main window, as its Ctrl+D accelerator would send it.
    auto ctrlD = [] { SendMessageW(gMainWindow, WM_COMMAND, IDM_ADD_TO_FAVORITES, 0); };
    std::wstring song = player_test::WriteFixture(L"local.wav", player_test::Wav(8000, 1, 1.0));
    DbInsertRadioFavorite(L"Known", L"http://Known.example/Live");
    struct Case {
        std::vector<std::wstring> playlist;
        int current;
        const char* said;
    };
    const Case cases[] = {
        {{}, -1, "No stream playing"},
        {{L"http://x/a"}, -1, "No stream playing"},
        {{song}, 0, "Not a stream"},
        {{L"HTTP://KNOWN.EXAMPLE/live"}, 0, "Stream already in favorites"},
    };
    for (const Case& c : cases) {
        ReplacePlaylist(c.playlist);
        SetCurrentIndex(c.current);
        ctrlD();
        EXPECT_EQ(NewSpeech(), Texts{c.said});
    }

    ReplacePlaylist({L"http://new.example/stream"});
    SetCurrentIndex(0);
    dialog_driver::Script script;
    script.OnDialog(L"Add Radio Station", [](HWND a) {
        // Opened from the main window, so the main window owns it and no radio dialog is involved.
        EXPECT_EQ(GetParent(a), gMainWindow);
        EXPECT_EQ(WindowText(Item(a, IDC_STATION_URL)), "http://new.example/stream");
        // OK with an empty name brings up the Add Station message box instead of storing.
        dialog_driver::Press(a, IDOK);
    });
    script.OnDialog(L"Add Station", [](HWND box) {
        EXPECT_NE(dialog_driver::ChildTexts(box).find(L"Please enter a station name."), std::wstring::npos);
        dialog_driver::Press(box, IDOK);
    });
    script.When(
        "the focus back on the name",
        [] {
            HWND a = dialog_driver::FindDialog(L"Add Radio Station");
            return a && GetFocus() == Item(a, IDC_STATION_NAME) ? a : nullptr;
        },
        [](HWND a) {
            SetWindowTextW(Item(a, IDC_STATION_NAME), L"New One");
            // Now the URL is the missing field, so the next message names it and the focus moves
            // there.
            SetWindowTextW(Item(a, IDC_STATION_URL), L"");
            dialog_driver::Press(a, IDOK);
        });
    script.OnDialog(L"Add Station", [](HWND box) {
        EXPECT_NE(dialog_driver::ChildTexts(box).find(L"Please enter a stream URL."), std::wstring::npos);
        dialog_driver::Press(box, IDOK);
    });
    script.When(
        "the focus on the URL",
        [] {
            HWND a = dialog_driver::FindDialog(L"Add Radio Station");
            return a && GetFocus() == Item(a, IDC_STATION_URL) ? a : nullptr;
        },
        [](HWND a) {
            SetWindowTextW(Item(a, IDC_STATION_URL), L"http://new.example/stream");
            // The database refuses: the dialog stays with the texts as typed.
            DbClose();
            dialog_driver::Press(a, IDOK);
        });
    script.OnDialog(L"Add Station", [](HWND box) {
        EXPECT_NE(dialog_driver::ChildTexts(box).find(L"Failed to add station."), std::wstring::npos);
        dialog_driver::Press(box, IDOK);
    });
    script.When(
        "the dialog still open", [] { return dialog_driver::FindDialog(L"Add Radio Station"); },
        [](HWND a) {
            EXPECT_EQ(WindowText(Item(a, IDC_STATION_NAME)), "New One");
            // Reopened so that the second OK succeeds and the dialog closes.
            ASSERT_TRUE(DbOpen());
            dialog_driver::Press(a, IDOK);
        });
    EXPECT_TRUE(script.Run(ctrlD));
    EXPECT_EQ(NewSpeech(), Texts{"Station added"});
    // The new station is stored after the known one; none of the refused attempts left a row.
    EXPECT_EQ(StoredFavorites(), (Texts{"Known=http://Known.example/Live", "New One=http://new.example/stream"}));

    // Escape ends the dialog and changes nothing.
    ReplacePlaylist({L"http://other.example/stream"});
    SetCurrentIndex(0);
    dialog_driver::Script cancel;
    // Escape in the name field closes the dialog without storing anything or saying anything.
    cancel.OnDialog(L"Add Radio Station", [](HWND a) { PressKey(Item(a, IDC_STATION_NAME), VK_ESCAPE); });
    EXPECT_TRUE(cancel.Run(ctrlD));
    EXPECT_EQ(NewSpeech(), Texts{});
    EXPECT_EQ(StoredFavorites().size(), 2u);
}
