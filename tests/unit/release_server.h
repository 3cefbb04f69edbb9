// The loopback HTTPS release service of the tests (tools/release_server.py,
// run natively with Python): a certificate authority of its own, which is
// added to the test prefix's trusted roots, and canned answers that a test
// sets per request target. Requests reach https://localhost:<port> only.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "test_files.h"

namespace release_test {

// The Unix path of a Windows path, through Wine's own mapping.
inline std::string UnixPath(const std::wstring& windowsPath)
{
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Looks up wine_get_unix_file_name in kernel32 at run time, going through void* to turn the
    // FARPROC into the function type. When the export is absent, the result is an empty string.
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return std::string();
    char* unix = toUnix(windowsPath.c_str());
    // A null answer means the path has no Unix mapping, and it also gives an empty string.
    if (!unix)
        return std::string();
    std::string path(unix);
    // The answer lives on the process heap, so it is copied into the std::string before it is
    // freed there.
    HeapFree(GetProcessHeap(), 0, unix);
    return path;
}

// Wraps text in double quotes and puts a backslash before each quote and each backslash, so a"b
// becomes "a\"b" and C:\x becomes "C:\\x". Used for the targets, paths and lengths that go into
// routes.json.
inline std::string JsonQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// One canned answer.
struct Route {
    // Each field goes into routes.json as a key for the script. cutAfter is written only when it
    // is 0 or more, so the default of -1 leaves the key out. location is written only when not
    // empty, and endless only when true. length is quoted when it is "exact" or "none"; any other
    // text is written bare, so it must read as a JSON number.
    int status = 200;
    std::string body;
    std::string location;          // sent when not empty
    std::string length = "exact";  // "exact", "none" or a number to announce
    long long cutAfter = -1;       // close after this many body bytes
    int chunk = 65536;
    int delayMs = 0;  // between writes
    int headDelayMs = 0;
    bool endless = false;  // then one byte every delayMs, forever
};

// Talks to the script only through files in folder_. The test writes routes.json, body-N.bin and
// quit; the script writes port, ca.der and requests.log.
class Server {
public:
    // Starts the server in a fresh folder below the test's temporary folder
    // and trusts its authority; Ready() tells whether all of it worked.
    explicit Server(const std::wstring& name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id in the folder name keeps two test processes that use the same name apart.
        folder_ = std::wstring(temp) + L"velmora-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        // Old port, quit and log files are removed before the script starts, so the wait below
        // reads only this run's port and the script finds no quit file from an earlier run.
        DeleteFileW((folder_ + L"\\port").c_str());
        DeleteFileW((folder_ + L"\\quit").c_str());
        DeleteFileW((folder_ + L"\\requests.log").c_str());
        // Writes an empty object ("{}") as routes.json before the script is started.
        SetRoutes({});

        std::string script = __FILE__;
        // Cuts three path parts off __FILE__ (file name, unit, tests), so
        // /src/tests/unit/release_server.h gives /src and then /src/tools/release_server.py.
        for (int i = 0; i < 3; ++i)
            script.resize(script.find_last_of("/\\"));
        script += "/tools/release_server.py";
        // A Unix program started from Wine runs natively.
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        bool started = false;
        // Tries the three interpreter paths in order, and the first one CreateProcessW starts is
        // kept. The command line passes the script and the Unix form of the folder.
        for (const wchar_t* python : {L"/usr/bin/python3", L"/usr/local/bin/python3", L"/bin/python3"}) {
            std::wstring command = std::wstring(python) + L" " + Widen(script) + L" " + Widen(UnixPath(folder_));
            if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process)) {
                started = true;
                break;
            }
        }
        // When no interpreter starts, process_ stays null and ready_ stays false.
        if (!started)
            return;
        // The thread handle is not needed. The process handle is kept so the destructor can end
        // the script.
        if (process.hThread)
            CloseHandle(process.hThread);
        process_ = process.hProcess;
        // Polls the port file every 50 ms for up to 30 seconds. Non-empty text that atoi reads as
        // 0 also ends the wait, and port_ then stays 0.
        for (ULONGLONG deadline = GetTickCount64() + 30000; GetTickCount64() < deadline; Sleep(50)) {
            std::string port = test_files::ReadBytes(folder_ + L"\\port");
            if (!port.empty()) {
                port_ = atoi(port.c_str());
                break;
            }
        }
        // The authority is trusted only after a port was read, because && stops at the first
        // false.
        ready_ = port_ > 0 && TrustAuthority();
    }
    ~Server()
    {
        // Writes the quit file and then terminates the process anyway. The quit file is written
        // even when no process was started.
        test_files::WriteBytes(folder_ + L"\\quit", "1");
        if (process_) {
            TerminateProcess(process_, 0);
            CloseHandle(process_);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Ready() const { return ready_; }
    const std::wstring& Folder() const { return folder_; }
    // Until a port is read this gives port 0.
    std::wstring Base() const { return L"https://localhost:" + std::to_wstring(port_); }
    std::wstring Url(const std::string& target) const { return Base() + Widen(target); }

    // Replaces every answer.
    void SetRoutes(const std::map<std::string, Route>& routes)
    {
        std::string json = "{";
        int n = 0;
        for (const auto& [target, route] : routes) {
            // serial_ never goes back, so each call writes new body file names and never rewrites
            // a file that an earlier routes.json names.
            std::wstring bodyFile = folder_ + L"\\body-" + std::to_wstring(serial_++) + L".bin";
            test_files::WriteBytes(bodyFile, route.body);
            // Puts a comma before every entry except the first.
            if (n++)
                json += ",";
            json += JsonQuoted(target) + ":{\"status\":" + std::to_string(route.status) +
                    ",\"body_file\":" + JsonQuoted(UnixPath(bodyFile)) + ",\"chunk\":" + std::to_string(route.chunk) +
                    ",\"delay_ms\":" + std::to_string(route.delayMs) +
                    ",\"head_delay_ms\":" + std::to_string(route.headDelayMs);
            json += route.length == "exact" || route.length == "none" ? ",\"length\":" + JsonQuoted(route.length)
                                                                      : ",\"length\":" + route.length;
            if (!route.location.empty())
                json += ",\"location\":" + JsonQuoted(route.location);
            if (route.cutAfter >= 0)
                json += ",\"cut_after\":" + std::to_string(route.cutAfter);
            if (route.endless)
                json += ",\"endless\":true";
            json += "}";
        }
        json += "}";
        // The JSON is written under a temporary name and then moved over routes.json, so the file
        // is replaced in one step rather than written in place.
        std::wstring temp = folder_ + L"\\routes.json.tmp";
        test_files::WriteBytes(temp, json);
        MoveFileExW(temp.c_str(), (folder_ + L"\\routes.json").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    // Replaces every route with this single one.
    void SetRoute(const std::string& target, const Route& route) { SetRoutes({{target, route}}); }

    // The request targets received so far, in order.
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        std::istringstream log(test_files::ReadBytes(folder_ + L"\\requests.log"));
        std::string line;
        while (std::getline(log, line)) {
            // Takes the text from after the 11 characters of "target": " up to the next quote. A
            // line {"target": "/a/b", ...} gives /a/b, and lines without the key are skipped.
            size_t start = line.find("\"target\": \"");
            if (start == std::string::npos)
                continue;
            start += 11;
            targets.push_back(line.substr(start, line.find('"', start) - start));
        }
        return targets;
    }
    // The raw log lines (JSON), for header checks.
    std::string RequestLog() const { return test_files::ReadBytes(folder_ + L"\\requests.log"); }
    // Clears what Targets and RequestLog report until new requests arrive.
    void ClearRequestLog() const { DeleteFileW((folder_ + L"\\requests.log").c_str()); }

private:
    // Each byte becomes one wide character, so only ASCII text comes through unchanged.
    static std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    // Adds the DER certificate that the script wrote to the local machine's Root store.
    // REPLACE_EXISTING lets a repeated run add the same certificate again. Returns false when the
    // file is empty, the store cannot be opened or the add fails.
    bool TrustAuthority()
    {
        std::string der = test_files::ReadBytes(folder_ + L"\\ca.der");
        if (der.empty())
            return false;
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
        if (!store)
            return false;
        BOOL added = CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
            CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        CertCloseStore(store, 0);
        return added != FALSE;
    }

    std::wstring folder_;
    // Stays null when no interpreter could be started.
    HANDLE process_ = nullptr;
    int port_ = 0;
    bool ready_ = false;
    // Numbers the body files across every SetRoutes call.
    int serial_ = 0;
};

}  // namespace release_test
