// Test stand-in for the video player library: the same entry points, no
// picture or sound. Not part of the product.
//
// Each instance appends one line per call, with its arguments, to the file
// named by VELMORA_MPV_STANDIN_LOG (tab-separated: "command<TAB>seek<TAB>-5.0
// <TAB>relative"). It answers property reads from, and replays events out
// of, the file named by VELMORA_MPV_STANDIN_SCRIPT, reading lines the test
// appends while it runs:
//
//   property <name> <value>      answers reads (no value: unavailable)
//   result <command> <code>      what mpv_command returns for that command
//   await <command> <count>      later events wait until that many of the
//                                command have been received
//   hang <ms>                    the next mpv_wait_event blocks that long
//   event shutdown | start-file | file-loaded
//   event end-file <reason>
//   event property <name> <DOUBLE|FLAG|INT64|STRING|NONE> [value]
//   event property-nodata <name> <format>
//
// Each delivered event is logged as "deliver<TAB><script line>". A wait on a
// destroyed instance is logged as "wait_event<TAB>after destroy".
//
// Variants of the same source (compile definitions): STANDIN_WITHOUT_ERROR_STRING
// leaves out mpv_error_string, STANDIN_CREATE_FAILS and
// STANDIN_INITIALIZE_FAILS make those calls fail.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "playback/video/mpv_client.h"

// Exports each entry point with C linkage and no name decoration, so a program that loads this
// library finds the same symbol names it would look up in the real one.
#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {

// Returned by mpv_get_property when the property has no entry in the map, or when the caller
// passes no place to write it.
constexpr int kErrorPropertyUnavailable = -10;

// Per-instance state, handed out as the mpv_handle pointer and cast back with STATE in every call.
// Destroy only sets a flag, so the state stays allocated and a later mpv_wait_event can still log
// against it.
struct mpv_handle_state {
    std::wstring logPath;
    std::wstring scriptPath;
    // Bytes of the script file already taken in; ReadScript seeks here so each appended line is
    // parsed exactly once.
    size_t scriptOffset = 0;
    // Text after the last newline read, held until its newline arrives, so a line the test is
    // still writing is never parsed half-written.
    std::string partialLine;
    std::deque<std::string> pending;  // event, await and hang lines, in order
    // Name to value text, set by "property" script lines and by the set_property calls;
    // mpv_get_property converts the text to the format asked for at read time.
    std::map<std::string, std::string> properties;
    // Return code of mpv_command by command name; a command with no entry returns 0.
    std::map<std::string, int> results;
    // mpv_command calls seen per first argument; "await" lines compare against this. Async and
    // string commands are not counted.
    std::map<std::string, int> commandCounts;
    bool destroyed = false;
    // The event handed out last, with its storage.
    mpv_event event{};
    // Storage that the returned event points into; it stays valid only until the next BuildEvent
    // overwrites it.
    mpv_event_property property{};
    mpv_event_end_file endFile{};
    std::string propertyName;
    std::string textValue;
    // For STRING properties, property.data points at this pointer, which points into textValue,
    // matching how string values are passed by address.
    char* textPointer = nullptr;
    double doubleValue = 0;
    int flagValue = 0;
    int64_t intValue = 0;
};

// A single lock for all instances. It serializes log appends and guards the maps, pending lines
// and gOurTexts. SRW locks are not recursive, so Log must never be called while it is held.
SRWLOCK gLock = SRWLOCK_INIT;
// Every block made by CopyText, so mpv_free releases only memory this library allocated.
std::set<void*> gOurTexts;

// Returns empty when the variable is unset or has 1024 characters or more; in the latter case the
// call returns the size it would need, which is at least 1024.
std::wstring Environment(const wchar_t* name)
{
    wchar_t buffer[1024] = {};
    DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
    return (n > 0 && n < 1024) ? std::wstring(buffer, n) : std::wstring();
}

// Opens, appends and closes for each line, so the test can read the log while it grows. An
// instance with no log path logs nothing.
void Log(mpv_handle_state* h, const std::string& line)
{
    if (!h || h->logPath.empty())
        return;
    AcquireSRWLockExclusive(&gLock);
    HANDLE file = CreateFileW(h->logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        std::string text = line + "\n";
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    ReleaseSRWLockExclusive(&gLock);
}

const char* FormatName(mpv_format format)
{
    switch (format) {
    case MPV_FORMAT_NONE: return "NONE";
    case MPV_FORMAT_STRING: return "STRING";
    case MPV_FORMAT_OSD_STRING: return "OSD_STRING";
    case MPV_FORMAT_FLAG: return "FLAG";
    case MPV_FORMAT_INT64: return "INT64";
    case MPV_FORMAT_DOUBLE: return "DOUBLE";
    case MPV_FORMAT_NODE: return "NODE";
    }
    return "?";
}

// Only five names map back; any other name, including OSD_STRING and NODE, gives NONE.
mpv_format FormatFromName(const std::string& name)
{
    for (mpv_format f : {MPV_FORMAT_NONE, MPV_FORMAT_STRING, MPV_FORMAT_FLAG, MPV_FORMAT_INT64, MPV_FORMAT_DOUBLE})
        if (name == FormatName(f))
            return f;
    return MPV_FORMAT_NONE;
}

// Uses %g, so 0.5 becomes "0.5" and 0.0000001 becomes "1e-07".
std::string Number(double value)
{
    char text[64];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// data points at the value itself; for the string formats it points at a char pointer.
std::string ValueText(mpv_format format, void* data)
{
    if (!data)
        return "(null)";
    switch (format) {
    case MPV_FORMAT_FLAG: return std::to_string(*static_cast<int*>(data));
    case MPV_FORMAT_INT64: return std::to_string(*static_cast<int64_t*>(data));
    case MPV_FORMAT_DOUBLE: return Number(*static_cast<double*>(data));
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING: {
        const char* text = *static_cast<char**>(data);
        return text ? text : "(null)";
    }
    default: return "?";
    }
}

// "word rest of line" -> word, and the rest after one space.
std::string Take(std::string& line)
{
    // For "event end-file 2" the word is "event" and the line becomes "end-file 2"; with no space
    // the whole line is the word and the line becomes empty.
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    line = space == std::string::npos ? std::string() : line.substr(space + 1);
    return word;
}

// Takes in what the test appended since the last call. Lock held.
void ReadScript(mpv_handle_state* h)
{
    // The file is reopened on every call and read from scriptOffset to its current end, so lines
    // the test appends later are seen by later calls.
    if (h->scriptPath.empty())
        return;
    HANDLE file = CreateFileW(h->scriptPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(h->scriptOffset);
    SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
    std::string added;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        added.append(buffer, got);
    CloseHandle(file);
    h->scriptOffset += added.size();
    h->partialLine += added;
    size_t end;
    while ((end = h->partialLine.find('\n')) != std::string::npos) {
        std::string line = h->partialLine.substr(0, end);
        h->partialLine.erase(0, end + 1);
        // Drops a trailing carriage return, so script lines written with CRLF endings parse the
        // same way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string rest = line;
        std::string directive = Take(rest);
        if (directive == "property") {
            std::string name = Take(rest);
            // Tells "property pause" (length 14 = 9 + 5, so the property becomes unavailable) from
            // "property pause " (length 15, stored with an empty value).
            if (rest.empty() && line.size() == std::string("property ").size() + name.size())
                h->properties.erase(name);
            else
                h->properties[name] = rest;
        } else if (directive == "result") {
            std::string command = Take(rest);
            // A missing or non-numeric code parses as 0.
            h->results[command] = atoi(rest.c_str());
        } else if (directive == "event" || directive == "await" || directive == "hang") {
            // Kept in script order, because an await or hang holds back every line queued after
            // it.
            h->pending.push_back(line);
        }
    }
}

// Fills h->event from an "event ..." line. Lock held.
void BuildEvent(mpv_handle_state* h, const std::string& line)
{
    std::string rest = line;
    Take(rest);  // "event"
    std::string kind = Take(rest);
    // An unknown kind leaves the event fully zeroed.
    h->event = mpv_event{};
    if (kind == "shutdown") {
        h->event.event_id = MPV_EVENT_SHUTDOWN;
    } else if (kind == "start-file") {
        h->event.event_id = MPV_EVENT_START_FILE;
    } else if (kind == "file-loaded") {
        h->event.event_id = MPV_EVENT_FILE_LOADED;
    } else if (kind == "end-file") {
        h->endFile = mpv_event_end_file{};
        h->endFile.reason = atoi(rest.c_str());
        h->event.event_id = MPV_EVENT_END_FILE;
        h->event.data = &h->endFile;
    } else if (kind == "property" || kind == "property-nodata") {
        h->propertyName = Take(rest);
        mpv_format format = FormatFromName(Take(rest));
        // Formats with no case below, such as NONE, keep a null data pointer.
        h->property = mpv_event_property{h->propertyName.c_str(), format, nullptr};
        switch (format) {
        case MPV_FORMAT_DOUBLE:
            h->doubleValue = strtod(rest.c_str(), nullptr);
            h->property.data = &h->doubleValue;
            break;
        case MPV_FORMAT_FLAG:
            h->flagValue = atoi(rest.c_str());
            h->property.data = &h->flagValue;
            break;
        case MPV_FORMAT_INT64:
            h->intValue = strtoll(rest.c_str(), nullptr, 10);
            h->property.data = &h->intValue;
            break;
        case MPV_FORMAT_STRING:
            h->textValue = rest;
            h->textPointer = h->textValue.data();
            h->property.data = &h->textPointer;
            break;
        default: break;
        }
        // Keeps the declared format but with no value, which the caller must handle.
        if (kind == "property-nodata")
            h->property.data = nullptr;
        h->event.event_id = MPV_EVENT_PROPERTY_CHANGE;
        h->event.data = &h->property;
    }
}

// Returns a malloc'd, NUL-terminated copy registered in gOurTexts; callers hold gLock.
char* CopyText(const std::string& text)
{
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    memcpy(copy, text.c_str(), text.size() + 1);
    gOurTexts.insert(copy);
    return copy;
}

}  // namespace

STANDIN_EXPORT mpv_handle* mpv_create()
{
    auto* h = new mpv_handle_state;
    h->logPath = Environment(L"VELMORA_MPV_STANDIN_LOG");
    // Both paths are read once, at creation; changing the environment later does not affect this
    // instance.
    h->scriptPath = Environment(L"VELMORA_MPV_STANDIN_SCRIPT");
    Log(h, "create");
#ifdef STANDIN_CREATE_FAILS
    // The state is still allocated and "create" logged, but the caller receives null.
    return nullptr;
#else
    return reinterpret_cast<mpv_handle*>(h);
#endif
}

#define STATE(handle) reinterpret_cast<mpv_handle_state*>(handle)

STANDIN_EXPORT int mpv_initialize(mpv_handle* handle)
{
    Log(STATE(handle), "initialize");
#ifdef STANDIN_INITIALIZE_FAILS
    return -1;
#else
    return 0;
#endif
}

STANDIN_EXPORT void mpv_destroy(mpv_handle* handle)
{
    Log(STATE(handle), "destroy");
    STATE(handle)->destroyed = true;
}

STANDIN_EXPORT void mpv_terminate_destroy(mpv_handle* handle)
{
    Log(STATE(handle), "terminate_destroy");
    STATE(handle)->destroyed = true;
}

STANDIN_EXPORT int mpv_set_option(mpv_handle* handle, const char* name, mpv_format format, void* data)
{
    Log(STATE(handle), std::string("set_option\t") + name + "\t" + FormatName(format) + "\t" + ValueText(format, data));
    return 0;
}

STANDIN_EXPORT int mpv_set_option_string(mpv_handle* handle, const char* name, const char* data)
{
    Log(STATE(handle), std::string("set_option_string\t") + name + "\t" + (data ? data : "(null)"));
    return 0;
}

STANDIN_EXPORT int mpv_command(mpv_handle* handle, const char** args)
{
    mpv_handle_state* h = STATE(handle);
    std::string line = "command";
    for (const char** a = args; a && *a; ++a)
        line += std::string("\t") + *a;
    // Logged before taking gLock, because Log acquires the same lock itself.
    Log(h, line);
    // A null or empty argument list returns -1 and is not counted.
    if (!args || !args[0])
        return -1;
    AcquireSRWLockExclusive(&gLock);
    // The script is read first, so a "result" line appended just before this call already applies.
    ReadScript(h);
    // Counted whatever result the call returns, so pending awaits can release on the next wait.
    h->commandCounts[args[0]]++;
    auto found = h->results.find(args[0]);
    int result = found == h->results.end() ? 0 : found->second;
    ReleaseSRWLockExclusive(&gLock);
    return result;
}

STANDIN_EXPORT int mpv_command_async(mpv_handle* handle, uint64_t reply, const char** args)
{
    std::string line = "command_async\t" + std::to_string(reply);
    for (const char** a = args; a && *a; ++a)
        line += std::string("\t") + *a;
    Log(STATE(handle), line);
    // Only logged; it sends no reply event and does not count toward awaits.
    return 0;
}

STANDIN_EXPORT int mpv_command_string(mpv_handle* handle, const char* args)
{
    Log(STATE(handle), std::string("command_string\t") + (args ? args : "(null)"));
    return 0;
}

STANDIN_EXPORT int mpv_set_property(mpv_handle* handle, const char* name, mpv_format format, void* data)
{
    std::string value = ValueText(format, data);
    Log(STATE(handle), std::string("set_property\t") + name + "\t" + FormatName(format) + "\t" + value);
    AcquireSRWLockExclusive(&gLock);
    // Stored as ValueText formats it, so a DOUBLE 1.5 reads back as "1.5", and a FLAG 1 as "1",
    // which reads back as flag 1.
    STATE(handle)->properties[name] = value;
    ReleaseSRWLockExclusive(&gLock);
    return 0;
}

STANDIN_EXPORT int mpv_set_property_string(mpv_handle* handle, const char* name, const char* data)
{
    Log(STATE(handle), std::string("set_property_string\t") + name + "\t" + (data ? data : "(null)"));
    AcquireSRWLockExclusive(&gLock);
    STATE(handle)->properties[name] = data ? data : "";
    ReleaseSRWLockExclusive(&gLock);
    return 0;
}

STANDIN_EXPORT int mpv_get_property(mpv_handle* handle, const char* name, mpv_format format, void* data)
{
    mpv_handle_state* h = STATE(handle);
    Log(h, std::string("get_property\t") + name + "\t" + FormatName(format));
    AcquireSRWLockExclusive(&gLock);
    ReadScript(h);
    auto found = h->properties.find(name);
    int result = kErrorPropertyUnavailable;
    // A present property with null data still reports it as unavailable.
    if (found != h->properties.end() && data) {
        const std::string& v = found->second;
        result = 0;
        switch (format) {
        case MPV_FORMAT_INT64: *static_cast<int64_t*>(data) = strtoll(v.c_str(), nullptr, 10); break;
        case MPV_FORMAT_DOUBLE: *static_cast<double*>(data) = strtod(v.c_str(), nullptr); break;
        // "yes" or any nonzero number gives 1; "no" parses as 0 and gives 0.
        case MPV_FORMAT_FLAG: *static_cast<int*>(data) = (v == "yes" || atoi(v.c_str()) != 0) ? 1 : 0; break;
        case MPV_FORMAT_STRING: *static_cast<char**>(data) = CopyText(v); break;
        // A format with no case here fails with -1 even though the property exists.
        default: result = -1; break;
        }
    }
    ReleaseSRWLockExclusive(&gLock);
    return result;
}

STANDIN_EXPORT char* mpv_get_property_string(mpv_handle* handle, const char* name)
{
    mpv_handle_state* h = STATE(handle);
    Log(h, std::string("get_property_string\t") + name);
    AcquireSRWLockExclusive(&gLock);
    ReadScript(h);
    auto found = h->properties.find(name);
    // Null when the property is absent; otherwise a copy the caller is expected to release with
    // mpv_free.
    char* text = found == h->properties.end() ? nullptr : CopyText(found->second);
    ReleaseSRWLockExclusive(&gLock);
    return text;
}

STANDIN_EXPORT int mpv_observe_property(mpv_handle* handle, uint64_t reply, const char* name, mpv_format format)
{
    Log(STATE(handle), "observe_property\t" + std::to_string(reply) + "\t" + name + "\t" + FormatName(format));
    return 0;
}

STANDIN_EXPORT mpv_event* mpv_wait_event(mpv_handle* handle, double timeout)
{
    // Returned whenever there is nothing to deliver; being zero-initialized, it carries no event.
    static mpv_event none{};
    mpv_handle_state* h = STATE(handle);
    if (h->destroyed) {
        Log(h, "wait_event\tafter destroy");
        Sleep(10);
        return &none;
    }
    Log(h, "wait_event\t" + Number(timeout));
    DWORD hang = 0;
    std::string delivered;
    AcquireSRWLockExclusive(&gLock);
    ReadScript(h);
    // Delivers at most one event per call. A hang line is consumed and stops the loop; a met await
    // is dropped and the next line checked; an unmet await blocks everything behind it.
    while (!h->pending.empty()) {
        std::string line = h->pending.front();
        std::string rest = line;
        std::string directive = Take(rest);
        if (directive == "hang") {
            hang = static_cast<DWORD>(atoi(rest.c_str()));
            h->pending.pop_front();
            break;
        }
        if (directive == "await") {
            std::string command = Take(rest);
            // For "await loadfile 2" with one loadfile seen, 1 < 2, so the line stays and no event
            // is delivered.
            if (h->commandCounts[command] < atoi(rest.c_str()))
                break;
            h->pending.pop_front();
            continue;
        }
        h->pending.pop_front();
        BuildEvent(h, line);
        delivered = line;
        break;
    }
    ReleaseSRWLockExclusive(&gLock);
    // Sleeps after the lock is released, so calls from other threads keep running during the hang.
    if (hang) {
        Log(h, "hang\t" + std::to_string(hang));
        Sleep(hang);
        return &none;
    }
    if (!delivered.empty()) {
        Log(h, "deliver\t" + delivered);
        return &h->event;
    }
    // With nothing to deliver it sleeps the timeout clamped to 0..100 ms: 0.5 s sleeps 100 ms, and
    // -1 sleeps 0.
    double ms = timeout * 1000.0;
    Sleep(static_cast<DWORD>(ms < 0 ? 0 : (ms > 100 ? 100 : ms)));
    return &none;
}

STANDIN_EXPORT void mpv_free(void* data)
{
    if (!data)
        return;
    AcquireSRWLockExclusive(&gLock);
    bool ours = gOurTexts.erase(data) > 0;
    ReleaseSRWLockExclusive(&gLock);
    // The log of the instance that made the text is not known here; the
    // environment names the same file.
    mpv_handle_state logOnly;
    logOnly.logPath = Environment(L"VELMORA_MPV_STANDIN_LOG");
    // Pointers not made by CopyText are logged as "(not ours)" and left alone.
    Log(&logOnly, std::string("free\t") + (ours ? static_cast<const char*>(data) : "(not ours)"));
    if (ours)
        free(data);
}

// Only logs the call; the node is not touched.
STANDIN_EXPORT void mpv_free_node_contents(mpv_node*)
{
    mpv_handle_state logOnly;
    logOnly.logPath = Environment(L"VELMORA_MPV_STANDIN_LOG");
    Log(&logOnly, "free_node_contents");
}

#ifndef STANDIN_WITHOUT_ERROR_STRING
// Any nonzero code gives the same text.
STANDIN_EXPORT const char* mpv_error_string(int error) { return error == 0 ? "success" : "error"; }
#endif
