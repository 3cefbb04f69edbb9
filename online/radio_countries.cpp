#include "online/radio_countries.h"

#include <atomic>

#include "foundation/window_messages.h"
#include "online/endpoints.h"
#include "online/radio_dialog_parts.h"
#include "online/radio_fetch.h"
#include "online/feeds/station_answers.h"
#include "resources/radio_ids.h"

namespace {

// Written by the UI thread (the start, or its failure) and the country
// thread (the end).
std::atomic<int> gState{COUNTRIES_NOT_REQUESTED};
// Published by the country thread before gState turns LOADED; never freed,
// so a thread still running at process exit never meets a destroyed list.
std::atomic<const std::vector<std::wstring>*> gCountries{nullptr};
// The radio dialog open now, null when none. Set and cleared by the UI
// thread, read by the country thread.
std::atomic<HWND> gListener{nullptr};

}  // namespace

CountryListState GetCountryListState() { return static_cast<CountryListState>(gState.load()); }

const std::vector<std::wstring>& GetRadioCountries()
{
    static const std::vector<std::wstring> kNone;
    const std::vector<std::wstring>* list = gCountries.load();
    return list ? *list : kNone;
}

DWORD WINAPI LoadRadioCountriesThread(LPVOID)
{
    std::wstring answer = FetchUrlText(
        EndpointUrl(ENDPOINT_RADIO_DIRECTORY, L"/json/countries?hidebroken=true&order=stationcount&reverse=true"));
    gCountries.store(new std::vector<std::wstring>(feeds::ReadCountryNames(answer)));
    // Whether or not anything came: the list is asked for once per run.
    gState.store(COUNTRIES_LOADED);
    HWND dialog = gListener.load();
    if (dialog && IsWindow(dialog))
        PostMessageW(dialog, MSG_RADIO_COUNTRIES_LOADED, 0, 0);
    return 0;
}

void AttachCountryList(HWND dialog)
{
    // Listener first, state second (and the thread the other way round):
    // a list finished meanwhile is seen here or told to the dialog.
    gListener.store(dialog);
    if (gState.load() == COUNTRIES_LOADED) {
        FillCountryCombo(dialog);
        return;
    }
    int expected = COUNTRIES_NOT_REQUESTED;
    if (!gState.compare_exchange_strong(expected, COUNTRIES_LOADING))
        return;
    HANDLE thread = CreateThread(nullptr, 0, LoadRadioCountriesThread, nullptr, 0, nullptr);
    if (thread)
        CloseHandle(thread);
    else
        gState.store(COUNTRIES_NOT_REQUESTED);
}

void DetachCountryList(HWND dialog)
{
    HWND expected = dialog;
    gListener.compare_exchange_strong(expected, nullptr);
}

void FillCountryCombo(HWND dialog)
{
    HWND box = GetDlgItem(dialog, IDC_RADIO_COUNTRY);
    std::wstring kept = ControlText(box);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"(Any)"));
    for (const std::wstring& name : GetRadioCountries())
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (!kept.empty())
        SetWindowTextW(box, kept.c_str());
    else
        SendMessageW(box, CB_SETCURSEL, 0, 0);
}
