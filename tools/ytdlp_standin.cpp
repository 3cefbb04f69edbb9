// Test stand-in for the external YouTube downloader (copied as yt-dlp.exe
// where a test wants it). Not part of the product.
//
// Every run appends to the file named by VELMORA_YTDLP_LOG (UTF-8, one
// line each, fields split by tabs):
//   run    <pid> <its raw command line>
//   argv   <pid> <argument 1> <argument 2> ...   (as the C runtime split them)
//   handle <pid> <value> <the file that handle value names here | invalid>
//   wrote  <pid> <output file>
//   child  <pid> <parent pid>                    (a helper started by hang-with-child)
//
// It answers from the script named by VELMORA_YTDLP_SCRIPT, lines of tab-
// separated fields:
//   version <text>            what --version prints (a line end follows);
//                             "version" alone prints nothing
//   result <json>             a canned line of every search answer
//   results <count>           that many generated results after them
//   playlist <list id> <json> a canned line of that playlist's listing
//   print <text>              a line printed before a listing's JSON lines
//   media <id> <ext> <seconds> [<start>=<title> ...]
//                             what a fetch of that id writes: the extension,
//                             the length, the chapters (embedded only with
//                             --embed-chapters)
//   fail <id>                 a fetch of that id writes nothing, exits 1
//   gate <id> <file>          a fetch of that id first waits (at most two
//                             minutes) until the file exists
//   hang <request>            never answers (ten minutes); requests:
//                             version, search, playlist, fetch
//   hang-with-child <request> the same, after starting a helper that
//                             holds the output open as long
//   linger <request>          answers, closes its output, keeps running
//   exit-early <request>      writes half a line and exits
//   probe-handle <value>      logs what that handle value names here
//
// A search ("ytsearch<N>:<query>") prints the first N of its lines. A fetch
// ("-o <template> ... <watch link>") writes an MP3 (an ID3 tag with the
// title and any chapters, then silent frames) to the template's name, first
// as ".part" and then renamed; with --no-overwrites an existing file is
// kept. The template is read as the real downloader reads it on Windows: a
// leading "~" and the environment's variables ($NAME, ${NAME}, %NAME%; none
// inside single quotes; "%%" and "$$" kept for the next step) are expanded
// first, then "%(ext)s", "%(id)s", "%(title)s" and "%%" filled in.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text.h"

namespace {

std::wstring Environment(const wchar_t* name)
{
    wchar_t buffer[2048] = {};
    DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
    return (n > 0 && n < 2048) ? std::wstring(buffer, n) : std::wstring();
}

void AppendLog(const std::string& line)
{
    std::wstring path = Environment(L"VELMORA_YTDLP_LOG");
    if (path.empty())
        return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string whole = line + "\r\n";
    DWORD written = 0;
    WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
    CloseHandle(file);
}

std::string Pid() { return std::to_string(GetCurrentProcessId()); }

void Print(const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

struct Media {
    std::string ext = "mp3";
    double seconds = 3.0;
    std::vector<std::pair<double, std::string>> chapters;
};

struct Script {
    bool versionSet = false;
    std::string version = "2025.01.15";
    std::vector<std::string> results;
    int generated = 0;
    std::map<std::string, std::vector<std::string>> playlists;
    std::vector<std::string> printed;
    std::map<std::string, Media> media;
    std::map<std::string, bool> failing;
    std::map<std::string, std::wstring> gates;
    std::map<std::string, std::string> behaviour;  // request -> hang, hang-with-child, linger, exit-early
    std::vector<std::string> probes;
};

Script ReadScript()
{
    Script script;
    std::wstring path = Environment(L"VELMORA_YTDLP_SCRIPT");
    if (path.empty())
        return script;
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f = SplitTabs(line);
        const std::string& verb = f[0];
        if (verb == "version") {
            script.versionSet = true;
            script.version = f.size() > 1 ? f[1] : std::string();
        } else if (verb == "result" && f.size() > 1) {
            script.results.push_back(line.substr(7));
        } else if (verb == "results" && f.size() > 1) {
            script.generated = atoi(f[1].c_str());
        } else if (verb == "playlist" && f.size() > 2) {
            script.playlists[f[1]].push_back(line.substr(verb.size() + f[1].size() + 2));
        } else if (verb == "print" && f.size() > 1) {
            script.printed.push_back(line.substr(6));
        } else if (verb == "media" && f.size() > 3) {
            Media media;
            media.ext = f[2];
            media.seconds = atof(f[3].c_str());
            for (size_t i = 4; i < f.size(); ++i) {
                size_t equals = f[i].find('=');
                if (equals != std::string::npos)
                    media.chapters.push_back({atof(f[i].substr(0, equals).c_str()), f[i].substr(equals + 1)});
            }
            script.media[f[1]] = media;
        } else if (verb == "fail" && f.size() > 1) {
            script.failing[f[1]] = true;
        } else if (verb == "gate" && f.size() > 2) {
            script.gates[f[1]] = Utf8ToWide(f[2]);
        } else if ((verb == "hang" || verb == "hang-with-child" || verb == "linger" || verb == "exit-early") &&
                   f.size() > 1) {
            script.behaviour[f[1]] = verb;
        } else if (verb == "probe-handle" && f.size() > 1) {
            script.probes.push_back(f[1]);
        }
    }
    return script;
}

void LogHandleProbe(const std::string& value)
{
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(strtoull(value.c_str(), nullptr, 16)));
    wchar_t name[MAX_PATH] = {};
    DWORD n = GetFinalPathNameByHandleW(handle, name, MAX_PATH, FILE_NAME_NORMALIZED);
    std::string named = (n > 0 && n < MAX_PATH) ? WideToUtf8(std::wstring(name, n)) : std::string("invalid");
    AppendLog("handle\t" + Pid() + "\t" + value + "\t" + named);
}

// A helper that holds the inherited output open for as long as it lives.
void StartHoldingHelper()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --standin-helper " + std::to_wstring(GetCurrentProcessId());
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    info.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &info,
                       &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

// What the script asks of this kind of request, before it is answered.
// Returns true when the request should still be answered.
bool Behave(const Script& script, const std::string& request)
{
    auto it = script.behaviour.find(request);
    if (it == script.behaviour.end())
        return true;
    if (it->second == "hang-with-child")
        StartHoldingHelper();
    if (it->second == "hang" || it->second == "hang-with-child") {
        Sleep(600000);
        return false;
    }
    if (it->second == "exit-early") {
        Print("{\"id\":\"cut");
        return false;
    }
    return true;
}

// After the answer: linger keeps running with the output closed.
void AfterAnswer(const Script& script, const std::string& request)
{
    auto it = script.behaviour.find(request);
    if (it == script.behaviour.end() || it->second != "linger")
        return;
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    if (GetStdHandle(STD_ERROR_HANDLE) != GetStdHandle(STD_OUTPUT_HANDLE))
        CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
    Sleep(600000);
}

std::string GeneratedResult(int n)
{
    char line[256];
    snprintf(line, sizeof line,
             "{\"_type\":\"url\",\"id\":\"r%010d\",\"title\":\"Result %d\",\"channel\":\"Channel %d\","
             "\"duration_string\":\"1:%02d\"}",
             n, n, n, n % 60);
    return line;
}

int Listing(const Script& script, const std::string& request, std::vector<std::string> lines, int limit)
{
    if (!Behave(script, request))
        return 0;
    std::string out;
    for (const std::string& text : script.printed)
        out += text + "\n";
    for (int i = 0; i < static_cast<int>(lines.size()) && (limit < 0 || i < limit); ++i)
        out += lines[i] + "\n";
    Print(out);
    AfterAnswer(script, request);
    return 0;
}

// ---- the file a fetch writes ----

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string Frame(const char* id, const std::string& data)
{
    return std::string(id, 4) + Be32(static_cast<uint32_t>(data.size())) + std::string(2, '\0') + data;
}

std::string TextFrame(const char* id, const std::string& text) { return Frame(id, '\0' + text); }

std::string ChapterFrame(int n, double start, double end, const std::string& title)
{
    std::string element = "ch" + std::to_string(n);
    std::string data = element + '\0' + Be32(static_cast<uint32_t>(start * 1000)) +
                       Be32(static_cast<uint32_t>(end * 1000)) + Be32(0xFFFFFFFF) + Be32(0xFFFFFFFF);
    return Frame("CHAP", data + TextFrame("TIT2", title));
}

std::string AudioBytes(const Media& media, const std::string& title, bool withChapters)
{
    std::string frames = TextFrame("TIT2", title);
    if (withChapters) {
        for (size_t i = 0; i < media.chapters.size(); ++i) {
            double end = i + 1 < media.chapters.size() ? media.chapters[i + 1].first : media.seconds;
            frames += ChapterFrame(static_cast<int>(i), media.chapters[i].first, end, media.chapters[i].second);
        }
    }
    frames += std::string(64, '\0');
    uint32_t size = static_cast<uint32_t>(frames.size());
    std::string tag = std::string("ID3\x03\x00\x00", 6) + char((size >> 21) & 0x7F) + char((size >> 14) & 0x7F) +
                      char((size >> 7) & 0x7F) + char(size & 0x7F) + frames;
    // MPEG-1 layer III, 128 kbps, 44100 Hz: all-zero side information is silence.
    std::string frame("\xFF\xFB\x90\x00", 4);
    frame.resize(417, '\0');
    size_t count = static_cast<size_t>(media.seconds * 44100.0 / 1152.0 + 0.5);
    std::string audio;
    audio.reserve(count * frame.size());
    for (size_t i = 0; i < count; ++i)
        audio += frame;
    return tag + audio;
}

std::wstring Expand(const std::wstring& pattern, const std::wstring& ext, const std::wstring& id,
                    const std::wstring& title)
{
    std::wstring out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%') {
            out += pattern[i];
            continue;
        }
        if (pattern.compare(i, 2, L"%%") == 0) {
            out += L'%';
            ++i;
            continue;
        }
        size_t close = pattern.find(L")s", i);
        if (pattern.compare(i, 2, L"%(") != 0 || close == std::wstring::npos) {
            out += L'%';
            continue;
        }
        std::wstring field = pattern.substr(i + 2, close - i - 2);
        out += field == L"ext" ? ext : field == L"id" ? id : field == L"title" ? title : L"NA";
        i = close + 1;
    }
    return out;
}

// The variable's value when it is set (names ignore case, as Windows keeps
// them); else the text as written.
std::wstring VariableOr(const std::wstring& name, const std::wstring& written)
{
    if (name.empty() || name.find(L'=') != std::wstring::npos)
        return written;
    wchar_t buffer[4096];
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(name.c_str(), buffer, 4096);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return written;
    return n < 4096 ? std::wstring(buffer, n) : written;
}

bool IsVariableChar(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-';
}

// Python's expandvars on Windows: $NAME, ${NAME} and %NAME% when set, "$$"
// and "%%" as one, nothing inside single quotes (which stay).
std::wstring ExpandVariables(const std::wstring& text)
{
    std::wstring out;
    const size_t n = text.size();
    size_t i = 0;
    // A name from `from` up to `closer`: its value, else as written; with
    // nothing to close it the rest stays as written.
    auto enclosed = [&](size_t from, wchar_t closer, const std::wstring& opening) {
        size_t close = text.find(closer, from);
        if (close == std::wstring::npos) {
            out += text.substr(i);
            i = n;
            return;
        }
        std::wstring name = text.substr(from, close - from);
        out += VariableOr(name, opening + name + closer);
        i = close;
    };
    for (; i < n; ++i) {
        wchar_t c = text[i];
        wchar_t next = i + 1 < n ? text[i + 1] : L'\0';
        if (c == L'\'') {
            size_t close = text.find(L'\'', i + 1);
            size_t end = close == std::wstring::npos ? n : close + 1;
            out += text.substr(i, end - i);
            i = end - 1;
        } else if ((c == L'%' || c == L'$') && next == c) {
            out += c;
            ++i;
        } else if (c == L'%') {
            enclosed(i + 1, L'%', L"%");
        } else if (c == L'$' && next == L'{') {
            enclosed(i + 2, L'}', L"${");
        } else if (c == L'$') {
            size_t end = i + 1;
            while (end < n && IsVariableChar(text[end]))
                ++end;
            std::wstring name = text.substr(i + 1, end - i - 1);
            out += VariableOr(name, L"$" + name);
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What the downloader does to a template before it fills in its fields: the
// home folder and the variables expanded, with "%%" and "$$" kept as they
// are for the fields' step (a mark no variable name holds keeps them apart).
std::wstring ExpandTemplatePath(std::wstring pattern)
{
    const std::wstring mark = L"\x1F";
    pattern = ReplaceAll(ReplaceAll(pattern, L"%%", L"%" + mark + L"%"), L"$$", L"$" + mark + L"$");
    if (!pattern.empty() && pattern[0] == L'~' && (pattern.size() == 1 || pattern[1] == L'\\' || pattern[1] == L'/'))
        pattern = Environment(L"USERPROFILE") + pattern.substr(1);
    return ReplaceAll(ExpandVariables(pattern), mark, L"");
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int Fetch(const Script& script, const std::vector<std::wstring>& args)
{
    std::wstring pattern, url;
    bool noOverwrites = false, chapters = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == L"-o" && i + 1 < args.size())
            pattern = args[++i];
        else if (args[i] == L"-f" && i + 1 < args.size())
            ++i;
        else if (args[i] == L"--no-overwrites")
            noOverwrites = true;
        else if (args[i] == L"--embed-chapters")
            chapters = true;
        else if (!args[i].empty() && args[i][0] != L'-')
            url = args[i];
    }
    size_t v = url.find(L"v=");
    std::string id = WideToUtf8(v == std::wstring::npos ? std::wstring() : url.substr(v + 2));
    if (!Behave(script, "fetch"))
        return 1;
    auto gate = script.gates.find(id);
    if (gate != script.gates.end())
        for (int i = 0; i < 1200 && !Exists(gate->second); ++i)
            Sleep(100);
    if (id.empty() || pattern.empty() || script.failing.count(id)) {
        Print("ERROR: [youtube] " + id + ": Video unavailable\n");
        return 1;
    }
    Media media;
    auto known = script.media.find(id);
    if (known != script.media.end())
        media = known->second;
    std::string title = "Video " + id;
    std::wstring target = Expand(ExpandTemplatePath(pattern), Utf8ToWide(media.ext), Utf8ToWide(id), Utf8ToWide(title));
    if (noOverwrites && Exists(target)) {
        Print("[download] " + WideToUtf8(target) + " has already been downloaded\n");
        AfterAnswer(script, "fetch");
        return 0;
    }
    std::wstring part = target + L".part";
    std::string bytes = AudioBytes(media, title, chapters);
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Print("ERROR: unable to open for writing\n");
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (!MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Print("ERROR: unable to rename file\n");
        return 1;
    }
    AppendLog("wrote\t" + Pid() + "\t" + WideToUtf8(target));
    AfterAnswer(script, "fetch");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> args(argv, argv + argc);
    if (args.size() >= 3 && args[1] == L"--standin-helper") {
        AppendLog("child\t" + Pid() + "\t" + WideToUtf8(args[2]));
        Sleep(600000);
        return 0;
    }
    AppendLog("run\t" + Pid() + "\t" + WideToUtf8(GetCommandLineW()));
    std::string parsed = "argv\t" + Pid();
    for (size_t i = 1; i < args.size(); ++i)
        parsed += "\t" + WideToUtf8(args[i]);
    AppendLog(parsed);

    Script script = ReadScript();
    for (const std::string& probe : script.probes)
        LogHandleProbe(probe);

    bool dumpJson = false;
    std::wstring target;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == L"--version") {
            if (!Behave(script, "version"))
                return 0;
            if (!script.versionSet || !script.version.empty())
                Print(script.version + "\r\n");
            AfterAnswer(script, "version");
            return 0;
        }
        if (args[i] == L"--dump-json")
            dumpJson = true;
        else if (args[i] == L"-o")
            return Fetch(script, args);
        else if (!args[i].empty() && args[i][0] != L'-')
            target = args[i];
    }
    if (!dumpJson)
        return 2;
    if (target.rfind(L"ytsearch", 0) == 0) {
        int count = _wtoi(target.c_str() + 8);
        std::vector<std::string> lines = script.results;
        for (int n = 1; n <= script.generated; ++n)
            lines.push_back(GeneratedResult(n));
        return Listing(script, "search", lines, count);
    }
    size_t list = target.find(L"list=");
    std::string listId = WideToUtf8(list == std::wstring::npos ? std::wstring() : target.substr(list + 5));
    auto found = script.playlists.find(listId);
    return Listing(script, "playlist", found == script.playlists.end() ? std::vector<std::string>() : found->second,
                   -1);
}
