// Test stand-in for PowerShell, which Wine does not have: it carries out the
// two commands of the update script, by what they ask for, from the
// VELMORA_UPDATE_* variables the script passes on.
//   a command with Wait-Process: waits for VELMORA_UPDATE_PID to end (at most
//     VELMORA_STANDIN_WAIT_MS, default 60000); exit 1 when it is still running.
//   a command with Expand-Archive: holds VELMORA_UPDATE_ZIP open for reading,
//     compares its SHA-256 with VELMORA_UPDATE_SHA256 (exit 1 on a mismatch),
//     and unpacks it (stored entries only) into VELMORA_UPDATE_TEMP.
// Every start appends "<command text>" to VELMORA_STANDIN_LOG when set.
// Not part of the product.
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/text.h"
#include "online/file_digest.h"

static std::wstring Variable(const wchar_t* name)
{
    wchar_t value[32768];
    DWORD n = GetEnvironmentVariableW(name, value, 32768);
    return (n > 0 && n < 32768) ? std::wstring(value, n) : std::wstring();
}

static void Record(const std::wstring& text)
{
    std::wstring log = Variable(L"VELMORA_STANDIN_LOG");
    if (log.empty())
        return;
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string line = WideToUtf8(text) + "\r\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

static int WaitForProgram()
{
    DWORD pid = static_cast<DWORD>(_wtoi(Variable(L"VELMORA_UPDATE_PID").c_str()));
    std::wstring waitText = Variable(L"VELMORA_STANDIN_WAIT_MS");
    DWORD wait = waitText.empty() ? 60000 : static_cast<DWORD>(_wtoi(waitText.c_str()));
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return 0;  // already gone
    DWORD result = WaitForSingleObject(process, wait);
    CloseHandle(process);
    return result == WAIT_OBJECT_0 ? 0 : 1;
}

static unsigned Read16(const std::string& b, size_t at)
{
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
static unsigned long Read32(const std::string& b, size_t at) { return Read16(b, at) | (Read16(b, at + 2) << 16); }

static bool Unpack(const std::string& zip, const std::wstring& destination)
{
    CreateDirectoryW(destination.c_str(), nullptr);
    size_t at = 0;
    while (at + 30 <= zip.size() && Read32(zip, at) == 0x04034b50) {
        unsigned method = Read16(zip, at + 8);
        unsigned long size = Read32(zip, at + 18);
        unsigned nameLength = Read16(zip, at + 26), extraLength = Read16(zip, at + 28);
        size_t data = at + 30 + nameLength + extraLength;
        if (method != 0 || data + size > zip.size())
            return false;
        std::wstring name = Utf8ToWide(zip.substr(at + 30, nameLength));
        if (name.empty() || name.find(L"..") != std::wstring::npos || name[0] == L'/' ||
            name.find(L':') != std::wstring::npos)
            return false;
        for (wchar_t& c : name)
            if (c == L'/')
                c = L'\\';
        std::wstring path = destination + L"\\" + name;
        for (size_t slash = path.find(L'\\', destination.size() + 1); slash != std::wstring::npos;
             slash = path.find(L'\\', slash + 1))
            CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
        if (name.back() != L'\\') {
            HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (out == INVALID_HANDLE_VALUE)
                return false;
            DWORD written = 0;
            BOOL ok = WriteFile(out, zip.data() + data, size, &written, nullptr);
            CloseHandle(out);
            if (!ok || written != size)
                return false;
        }
        at = data + size;
    }
    return true;
}

static int ExpandArchive()
{
    std::wstring zipPath = Variable(L"VELMORA_UPDATE_ZIP");
    HANDLE zip = CreateFileW(zipPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (zip == INVALID_HANDLE_VALUE)
        return 1;
    std::string digest;
    bool matches = Sha256OfOpenFile(zip, &digest) &&
                   EqualsIgnoringCase(Utf8ToWide(digest), Variable(L"VELMORA_UPDATE_SHA256"));
    std::string bytes;
    if (matches) {
        LARGE_INTEGER zero{}, size{};
        SetFilePointerEx(zip, zero, nullptr, FILE_BEGIN);
        GetFileSizeEx(zip, &size);
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ReadFile(zip, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        bytes.resize(got);
    }
    int result = matches && Unpack(bytes, Variable(L"VELMORA_UPDATE_TEMP")) ? 0 : 1;
    CloseHandle(zip);
    return result;
}

int wmain(int argc, wchar_t** argv)
{
    std::wstring command;
    for (int i = 1; i < argc; ++i)
        if (_wcsicmp(argv[i], L"-Command") == 0 && i + 1 < argc)
            command = argv[i + 1];
    Record(command);
    if (command.find(L"Wait-Process") != std::wstring::npos)
        return WaitForProgram();
    if (command.find(L"Expand-Archive") != std::wstring::npos)
        return ExpandArchive();
    return 2;
}
