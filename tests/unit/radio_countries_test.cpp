// uses: desktop_and_sink, resources
// The radio dialog's country list, loaded once per run by its own thread:
// a program of its own, since the first dialog of a run starts the request.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "dialog_driver.h"
#include "online/endpoints.h"
#include "online/radio_countries.h"
#include "online/radio_dialog.h"
#include "radio_test_support.h"
#include "resources/radio_ids.h"

using Texts = std::vector<std::string>;
using namespace radio_test;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new RadioEnvironment);

constexpr wchar_t kRadio[] = L"Internet Radio";

HWND Country(HWND dialog) { return GetDlgItem(dialog, IDC_RADIO_COUNTRY); }

}  // namespace

TEST(RadioCountries, LoadedOnceByTheirThreadAndShownInEveryLaterDialog)
{
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    SetEndpointBase(ENDPOINT_RADIO_DIRECTORY, server.Url(""));
    // The directory answers only once the test lets it.
    std::atomic<bool> release{false};
    http_test::Route countries;
    countries.raw = [&](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
        while (!release && !stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::string body =
            "[{\"name\":\"Germany\",\"stationcount\":900},{\"stationcount\":5},"
            "{\"name\":\"C\\u00f4te d'Ivoire\"},{\"name\":\"\"},{\"name\":\"United States\"}]";
        ws.SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    };
    server.Add("/json/countries", countries);
    // Names come with their escapes decoded, as the directory means them.
    const Texts loaded{"(Any)", "Germany", "C\xC3\xB4te d'Ivoire", "United States"};
    auto requests = [&] { return server.Targets("/json/countries"); };
    auto waitForRequest = [&] {
        for (DWORD until = GetTickCount() + 10000; requests().empty() && int(GetTickCount() - until) < 0;)
            Sleep(5);
    };

    // The first dialog asks and is closed before the answer.
    dialog_driver::Script first;
    first.OnDialog(kRadio, [&](HWND d) {
        EXPECT_EQ(GetCountryListState(), COUNTRIES_LOADING);
        EXPECT_EQ(ComboItems(Country(d)), Texts{"(Any)"});
        dialog_driver::Press(d, IDCANCEL);
    });
    EXPECT_TRUE(first.Run([] { ShowRadioDialog(); }));
    waitForRequest();

    // The second starts no other request; the list arrives while it is
    // open, keeping what the user typed into the box meanwhile.
    dialog_driver::Script second;
    second.OnDialog(kRadio, [&](HWND d) {
        EXPECT_EQ(GetCountryListState(), COUNTRIES_LOADING);
        SetWindowTextW(Country(d), L"Fra");
        release = true;
    });
    second.When(
        "the countries",
        [] {
            HWND d = dialog_driver::FindDialog(kRadio);
            return d && SendMessageW(Country(d), CB_GETCOUNT, 0, 0) > 1 ? d : nullptr;
        },
        [&](HWND d) {
            EXPECT_EQ(ComboItems(Country(d)), loaded);
            EXPECT_EQ(WindowText(Country(d)), "Fra");
            dialog_driver::Press(d, IDCANCEL);
        });
    EXPECT_TRUE(second.Run([] { ShowRadioDialog(); }));

    // A later dialog shows them at once, once, with "(Any)" chosen.
    dialog_driver::Script third;
    third.OnDialog(kRadio, [&](HWND d) {
        EXPECT_EQ(GetCountryListState(), COUNTRIES_LOADED);
        EXPECT_EQ(ComboItems(Country(d)), loaded);
        EXPECT_EQ(WindowText(Country(d)), "(Any)");
        dialog_driver::Press(d, IDCANCEL);
    });
    EXPECT_TRUE(third.Run([] { ShowRadioDialog(); }));
    EXPECT_EQ(requests(), Texts{"/json/countries?hidebroken=true&order=stationcount&reverse=true"});
}
