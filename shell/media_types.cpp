/*
 * The tables of files the player accepts, and two checks built on them. IsPlayableExtension tests
 * only gAudioExtensions, while the open dialog's rows in gPlaylistFilters are semicolon-separated
 * patterns shown as they stand.
 */
#include "shell/media_types.h"

#include "foundation/text.h"

// Each of the kAudioExtensionCount slots must hold a string, because IsPlayableExtension compares
// against every slot.
const wchar_t* const gAudioExtensions[kAudioExtensionCount] = {
    L".mp3",  L".wav",  L".ogg", L".oga", L".flac", L".m4a",  L".m4b", L".wma", L".aac",
    L".opus", L".aiff", L".ape", L".wv",  L".mid",  L".midi", L".dff", L".dsf",
};

// ShowOpenFilesDialog joins each label and pattern list with NULs in this order, so "All
// Supported" is filter index 1, the one the dialog starts on.
const PlaylistFilter gPlaylistFilters[kPlaylistFilterCount] = {
    {L"All Supported",
     L"*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.wmv;*.aac;*.opus;*.aiff;"
     L"*.aif;*.ape;*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx;"
     L"*.mkv;*.avi;*.mov;*.webm;*.flv;*.ts;*.m2ts;*.vob;*.ogv;*.3gp;*.mpg;*.mpeg;*.m4v;*.divx;*.rmvb;"
     L"*.m3u;*.m3u8;*.pls"},
    {L"Audio Files",
     L"*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.aac;*.opus;*.aiff;*.aif;"
     L"*.ape;*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx"},
    {L"Video Files",
     L"*.mp4;*.mkv;*.avi;*.mov;*.webm;*.wmv;*.flv;*.ts;*.m2ts;*.vob;*.ogv;*.3gp;*.mpg;*.mpeg;*.m4v;*.divx;"
     L"*.rmvb"},
    {L"Playlists", L"*.m3u;*.m3u8;*.pls"},
    {L"All Files (*.*)", L"*.*"},
};

bool IsPlayableExtension(const std::wstring& extension)
{
    // Lowering first lets ".MP3" match ".mp3"; an extension given without its dot, such as "mp3",
    // matches nothing.
    std::wstring lower = ToLowerText(extension);
    for (const wchar_t* known : gAudioExtensions)
        if (lower == known)
            return true;
    return false;
}

bool IsPlaylistFile(const std::wstring& path)
{
    // "List.M3U8" gives ".m3u8" after lowering and counts as a playlist.
    std::wstring extension = ToLowerText(GetFileExtension(path));
    return extension == L".m3u" || extension == L".m3u8" || extension == L".pls";
}
