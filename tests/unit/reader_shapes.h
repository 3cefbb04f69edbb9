// The worst shapes of what the program's own Windows readers are handed:
// playlist and station list files, the playlists stations answer with, the
// release list of the update check and the YouTube answers. Each is a text
// of about the asked size in the shape that would cost a reader time
// growing faster than the text (a search from each line or key to the end,
// a folder scanned again for every line that names it), with what the
// reader must make of it. The readers' test reads each at a few MB;
// readers_bench prints their time at 1, 2 and 4 MB. The file readers write
// the text into the given folder first.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "online/release_scan.h"
#include "online/radio_streams.h"
#include "online/station_lists.h"
#include "online/youtube_search.h"
#include "shell/playlist_files.h"
#include "tests/unit/test_files.h"
#include "tests/feeds/worst_shapes.h"

namespace shapes {

// Turns wide text into UTF-8 bytes through the feeds helper, so that every reader's summary can be
// compared byte for byte with an expected string.
inline std::string Narrow(const std::wstring& text) { return feeds::WideToUtf8Bytes(text); }

// Each returned shape pairs a name, a builder that makes a text of about the asked number of bytes
// and writes what the reader must report into `expected`, and a reader that turns that text into a
// one-line summary to compare against it.
inline std::vector<Shape> ProgramShapes(const std::wstring& folder)
{
    // The file's text read back by `read` from a file of the given name.
    auto fromFile = [folder](const wchar_t* name, auto read) {
        // The reader writes the text to a file in the folder, reads it back, and deletes the file
        // before returning, so the next shape or size does not find it.
        return [folder, name, read](const std::string& text) {
            std::wstring path = folder + L"\\" + name;
            test_files::WriteBytes(path, text);
            std::string got = read(path);
            DeleteFileW(path.c_str());
            return got;
        };
    };
    auto playlistEntries = [folder](const std::wstring& path) {
        std::vector<std::wstring> entries = ReadPlaylistFile(path);
        std::string s = Count("entries", entries.size());
        if (!entries.empty())
            s += ", last: " + Narrow(entries.back().substr(folder.size()));
        return s;
    };
    auto stations = [](const std::wstring& path) {
        std::vector<StationListEntry> entries = ReadStationList(path);
        std::string s = Count("stations", entries.size());
        if (!entries.empty())
            s += ", last: " + Narrow(entries.back().name) + " | " + Narrow(entries.back().url);
        return s;
    };
    // The thousand streams a PLS file may hold, behind keys no reader asks
    // for: each lookup of a profile function goes through them again.
    auto plsBehindOtherKeys = [](size_t bytes, std::string& expected, const std::string& url, const char* what) {
        // The `Length1` filler comes before every `File` line, so each lookup of a stream key has
        // to pass the whole filler; the repeat count `n` is not needed here.
        size_t n;
        std::string others = Repeat("Length1=-1\r\n", bytes, n);
        std::string streams;
        for (int i = 1; i <= kMaxPlsEntries; ++i)
            streams += "File" + std::to_string(i) + "=" + url + "\r\n";
        expected = Count(what, kMaxPlsEntries);
        return "[playlist]\r\n" + others + streams;
    };
    auto choices = [](const std::string& body) {
        std::vector<StreamChoice> found = ParsePlaylistEntries(body);
        // The same body goes to both the full reader and the first-stream reader, so this one
        // shape checks both of them.
        std::string s = Count("choices", found.size()) + ", first stream: " + Narrow(FirstStreamInPlaylist(body));
        if (!found.empty())
            s += ", last: " + Narrow(found.back().label) + " | " + Narrow(found.back().url);
        return s;
    };
    auto release = [](const std::string& list) {
        // Only the first release object is read; the tag, asset URLs and note markers all come
        // from it, and any missing part stays empty and shows up as two spaces in the summary.
        std::string first = FirstReleaseObject(list);
        ReleaseAssets assets = ChooseReleaseAssets(first);
        std::string notes = ExtractReleaseField(first, "body");
        return ExtractReleaseField(first, "tag_name") + " zip " + assets.zip.url + " setup " + assets.installer.url +
               " commit " + FindCommitInNotes(notes) + " version " + FindVersionInNotes(notes);
    };
    auto videos = [](const std::vector<YouTubeResult>& results) {
        std::string s = Count("videos", results.size());
        if (!results.empty())
            s += ", last: " + Narrow(results.back().videoId) + " " + Narrow(results.back().title);
        return s;
    };
    auto searchAnswer = [videos](const std::string& answer) {
        std::vector<YouTubeResult> results;
        std::wstring next;
        // The search reader takes wide text, so the UTF-8 answer is widened first; `next` receives
        // the page token, or stays empty when the answer has none.
        ReadYouTubeSearchAnswer(feeds::Utf8BytesToWide(answer), &results, &next);
        return videos(results) + ", next: " + Narrow(next);
    };
    auto listing = [videos](const std::string& output) {
        std::vector<YouTubeResult> results;
        ParseYtdlpListing(feeds::Utf8BytesToWide(output), &results);
        return videos(results);
    };
    const std::string video = "{\"id\":{\"videoId\":\"abcdefghijk\"},\"snippet\":{\"title\":\"T\"}}";

    return {
        {"playlist file: one short name on every line",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string lines = Repeat("a.mp3\n", bytes, n);
             // `n` is the number of lines Repeat produced, and each one names the same file,
             // resolved against the playlist's own folder.
             expected = Count("entries", n) + ", last: \\a.mp3";
             return lines;
         },
         fromFile(L"short.m3u", playlistEntries)},
        {"playlist file: one folder on every line",
         [folder](size_t bytes, std::string& expected) {
             // The folder holds one file, yet the expected result is a single entry however many
             // lines name the folder: repeated mentions of one folder must not multiply the
             // entries.
             CreateDirectoryW((folder + L"\\album").c_str(), nullptr);
             test_files::WriteBytes(folder + L"\\album\\one.mp3", "x");
             size_t n;
             std::string lines = Repeat("album\n", bytes, n);
             expected = Count("entries", 1) + ", last: \\album\\one.mp3";
             return lines;
         },
         fromFile(L"folders.m3u", playlistEntries)},
        {"playlist file: PLS streams behind other keys",
         [plsBehindOtherKeys](size_t bytes, std::string& expected) {
             std::string text = plsBehindOtherKeys(bytes, expected, "http://s/", "entries");
             expected += ", last: http://s/";
             return text;
         },
         fromFile(L"many.pls",
                  [folder](const std::wstring& path) {
                      std::vector<std::wstring> entries = ReadPlaylistFile(path);
                      // These entries are stream URLs rather than paths in the folder, so the last
                      // one is reported whole, with no prefix cut off.
                      return Count("entries", entries.size()) +
                             (entries.empty() ? "" : ", last: " + Narrow(entries.back()));
                  })},
        {"station list: titled streams",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string lines = Repeat("#EXTINF:-1,T\r\nhttp://s/\r\n", bytes, n);
             expected = Count("stations", n) + ", last: T | http://s/";
             return "#EXTM3U\r\n" + lines;
         },
         fromFile(L"stations.m3u", stations)},
        {"station list: PLS streams behind other keys",
         [plsBehindOtherKeys](size_t bytes, std::string& expected) {
             std::string text = plsBehindOtherKeys(bytes, expected, "http://s/", "stations");
             // With no titles in the PLS, each station's name comes out equal to its URL, which is
             // why the URL appears on both sides of the bar.
             expected += ", last: http://s/ | http://s/";
             return text;
         },
         fromFile(L"stations.pls", stations)},
        {"station playlist: lines that are no stream",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string lines = Repeat("#EXTINF:-1,T\n", bytes, n);
             // Only the final line is a stream, so every #EXTINF line before it just replaces the
             // pending title, and exactly one titled choice results.
             expected = "1 choices, first stream: http://s/, last: T | http://s/";
             return lines + "http://s/\n";
         },
         choices},
        {"station playlist: a PLS without the streams it counts",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string lines = Repeat("Title1=T\n", bytes, n);
             // `Title1` keys with no matching `File` key give no PLS entry and no http line for
             // the line form, so both readers must come back empty.
             expected = "0 choices, first stream: ";
             return "[playlist]\n" + lines;
         },
         choices},
        {"release list: a release of many assets",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string assets = Repeat(
                 "{\"name\":\"velmora-win64.zip\",\"browser_download_url\":\"https://h/a.zip\",\"digest\":\"\"},",
                 bytes, n);
             // Every asset is the same zip, so the zip URL is found and the installer stays empty;
             // the closing `{}` means the list does not end in a comma.
             expected = "v2 zip https://h/a.zip setup  commit  version ";
             return "[{\"tag_name\":\"v2\",\"assets\":[" + assets + "{}]}]";
         },
         release},
        {"release list: notes of markers without their value",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string notes = Repeat("commit **Version:** ", bytes, n);
             // Each marker in the filler lacks its value, so only the last commit and Version
             // pair, just before the closing quote, may produce a result.
             expected = "v2 zip  setup  commit abc version 2.1";
             return "[{\"tag_name\":\"v2\",\"body\":\"" + notes + "commit abc **Version:** 2.1\"}]";
         },
         release},
        {"release list: arrays nested as deep as the list is long",
         [](size_t bytes, std::string& expected) {
             size_t n;
             std::string opening = Repeat("[", bytes / 2, n);
             // The closing run reuses the count of the opening run, so the nesting balances and
             // the `tag_name` after it is still reachable.
             std::string closing = Repeat("]", n, n);
             expected = "v2 zip  setup  commit  version ";
             return "[{\"x\":" + opening + closing + ",\"tag_name\":\"v2\"}]";
         },
         release},
        {"YouTube search: videos",
         [video](size_t bytes, std::string& expected) {
             size_t n;
             std::string items = Repeat(video + ",", bytes, n);
             // The final video is appended without a trailing comma, so there is one more video
             // than the repeat count.
             expected = Count("videos", n + 1) + ", last: abcdefghijk T, next: N";
             return "{\"nextPageToken\":\"N\",\"items\":[" + items + video + "]}";
         },
         searchAnswer},
        {"YouTube search: one video of a long description",
         [video](size_t bytes, std::string& expected) {
             size_t n;
             // The description is full of escaped quotes, entities and brackets inside one JSON
             // string, which the reader must skip over rather than read as structure; there is no
             // page token, so `next` stays empty.
             std::string description = Repeat("\\\"&amp;{[", bytes, n);
             expected = "1 videos, last: abcdefghijk T, next: ";
             return "{\"items\":[{\"id\":{\"videoId\":\"abcdefghijk\"},\"snippet\":{\"description\":\"" + description +
                    "\",\"title\":\"T\"}}]}";
         },
         searchAnswer},
        {"downloader listing: lines",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // The listing has one JSON object per line, and each line yields one video.
             std::string lines = Repeat("{\"id\":\"abcdefghijk\",\"title\":\"T\"}\n", bytes, n);
             expected = Count("videos", n) + ", last: abcdefghijk T";
             return lines;
         },
         listing},
        {"downloader listing: one line of keys no reader asks for",
         [](size_t bytes, std::string& expected) {
             size_t n;
             // A single line whose many unrequested keys come before `id` and `title` must still
             // yield exactly one video.
             std::string keys = Repeat("\"k\":\"v\",", bytes, n);
             expected = "1 videos, last: abcdefghijk T";
             return "{" + keys + "\"id\":\"abcdefghijk\",\"title\":\"T\"}\n";
         },
         listing},
    };
}

}  // namespace shapes
