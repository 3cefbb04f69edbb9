/*
 * Keeps one base address per service, seeded from the built-in rows and, on first use, from
 * VELMORA_ENDPOINT_<NAME> environment variables. Reads and test overrides both take gLock and run
 * LoadOnce first, so an override set before any read is never replaced by the later load.
 */
#include "online/endpoints.h"

#include <windows.h>

#include <mutex>

namespace {

struct Row {
    const wchar_t* name;
    const wchar_t* realBase;
};

// Indexed by Endpoint, so the rows must stay in the enum's order; each name is the environment
// variable's suffix.
const Row kRows[ENDPOINT_COUNT] = {
    {L"RADIO_DIRECTORY", L"https://de1.api.radio-browser.info"},
    {L"TUNEIN", L"http://opml.radiotime.com"},
    {L"IHEART", L"https://api.iheart.com"},
    {L"PODCAST_SEARCH", L"https://itunes.apple.com"},
    {L"YOUTUBE_API", L"https://www.googleapis.com"},
    {L"YOUTUBE_SITE", L"https://www.youtube.com"},
    {L"RELEASES_API", L"https://api.github.com"},
    {L"RELEASES_WEB", L"https://github.com"},
};

// Guarded by gLock: workers (update checks, downloads) read while the UI
// thread may still be setting a test override.
std::mutex gLock;
std::wstring gBases[ENDPOINT_COUNT];
bool gLoaded = false;

void LoadOnce()
{
    if (gLoaded)
        return;
    for (int i = 0; i < ENDPOINT_COUNT; ++i) {
        gBases[i] = kRows[i].realBase;
        std::wstring variable = std::wstring(L"VELMORA_ENDPOINT_") + kRows[i].name;
        wchar_t value[512];
        DWORD n = GetEnvironmentVariableW(variable.c_str(), value, 512);
        // GetEnvironmentVariableW gives 0 for an unset or empty variable and the needed size, 512
        // or more, for a value that does not fit; both keep the built-in base.
        if (n > 0 && n < 512)
            gBases[i] = value;
    }
    gLoaded = true;
}

std::wstring WithoutTrailingSlash(std::wstring base)
{
    while (!base.empty() && base.back() == L'/')
        base.pop_back();
    return base;
}

}  // namespace

std::wstring EndpointBase(Endpoint endpoint)
{
    // An out-of-range endpoint gives an empty base, so EndpointUrl returns just the path.
    if (endpoint < 0 || endpoint >= ENDPOINT_COUNT)
        return std::wstring();
    std::lock_guard<std::mutex> hold(gLock);
    LoadOnce();
    return WithoutTrailingSlash(gBases[endpoint]);
}

std::wstring EndpointUrl(Endpoint endpoint, const std::wstring& pathAndQuery)
{
    return EndpointBase(endpoint) + pathAndQuery;
}

void SetEndpointBase(Endpoint endpoint, const std::wstring& base)
{
    if (endpoint < 0 || endpoint >= ENDPOINT_COUNT)
        return;
    std::lock_guard<std::mutex> hold(gLock);
    // Loading before the write keeps a later first read from overwriting this override.
    LoadOnce();
    gBases[endpoint] = base;
}
