#include "shell/playlist_intake.h"

#include <cwchar>

bool IsPlaylistFile(const std::wstring& path)
{
    for (const wchar_t* extension : {L".m3u", L".m3u8", L".pls"}) {
        size_t n = wcslen(extension);
        if (path.size() >= n && _wcsicmp(path.c_str() + path.size() - n, extension) == 0)
            return true;
    }
    return false;
}
