// Splits an http or https URL with the system's URL cracker (WinINet's or
// WinHTTP's: they take the same components structure), for the two HTTP
// clients. Include after wininet.h or winhttp.h; any thread.
#pragma once

#include <string>
#include <vector>

// The host, the port and the object (path and query, without the fragment;
// "/" when empty) of `url`; false when the cracker refuses it or there is no
// host. `scheme` receives the cracker's scheme number.
template <typename Components, typename Crack, typename Port, typename Scheme>
bool CrackWebUrl(const std::wstring& url, Crack crack, std::wstring* host, Port* port, std::wstring* object,
                 Scheme* scheme)
{
    std::vector<wchar_t> hostText(url.size() + 1), path(url.size() + 1), extra(url.size() + 1);
    Components components{};
    components.dwStructSize = sizeof components;
    components.lpszHostName = hostText.data();
    components.dwHostNameLength = static_cast<decltype(components.dwHostNameLength)>(hostText.size());
    components.lpszUrlPath = path.data();
    components.dwUrlPathLength = static_cast<decltype(components.dwUrlPathLength)>(path.size());
    components.lpszExtraInfo = extra.data();
    components.dwExtraInfoLength = static_cast<decltype(components.dwExtraInfoLength)>(extra.size());
    if (!crack(url.c_str(), static_cast<decltype(components.dwUrlPathLength)>(url.size()), 0, &components))
        return false;
    *scheme = components.nScheme;
    host->assign(hostText.data(), components.dwHostNameLength);
    *port = components.nPort;
    object->assign(path.data(), components.dwUrlPathLength);
    object->append(extra.data(), components.dwExtraInfoLength);
    size_t fragment = object->find(L'#');
    if (fragment != std::wstring::npos)
        object->resize(fragment);
    if (object->empty())
        *object = L"/";
    return !host->empty();
}
