// The update script run for real by the system's command interpreter, with a
// stand-in for PowerShell (which Wine lacks) and the real xcopy, over a
// program folder whose name holds every character the interpreter treats
// specially: it waits for the program to end, replaces its files only with
// an archive of the published digest that holds the program, cleans up and
// restarts it; on any failure it keeps the archive and the old program.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/paths.h"
#include "online/file_digest.h"
#include "online/update_install.h"
#include "release_server.h"

namespace {

using test_files::Exists;
using test_files::ReadBytes;
using test_files::WriteBytes;

// A zip archive of stored (uncompressed) entries.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    using Crc32 = DWORD(WINAPI*)(DWORD, const BYTE*, INT);
    // RtlComputeCrc32 from ntdll gives each entry's CRC-32, which both the local header and the
    // central directory record must carry; the first argument 0 is the starting CRC.
    auto crc32 = reinterpret_cast<Crc32>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlComputeCrc32")));
    // Writes a 16-bit value low byte first, as the zip format stores every integer little-endian;
    // u32 writes the low half and then the high half, so 0x04034b50 goes out as the bytes 50 4B 03
    // 04.
    auto u16 = [](std::string& out, unsigned v) {
        out.push_back(char(v & 0xFF));
        out.push_back(char(v >> 8));
    };
    auto u32 = [&](std::string& out, unsigned long v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    std::string zip, directory;
    // Each entry gets a local header followed by its name and raw data in `zip`, and a matching
    // central-directory record in `directory`, which is appended only after every entry's data.
    for (const auto& [name, data] : entries) {
        unsigned long crc = crc32(0, reinterpret_cast<const BYTE*>(data.data()), static_cast<INT>(data.size()));
        // Where this entry's local header starts; its central-directory record stores this offset
        // so a reader can find the entry.
        unsigned long offset = static_cast<unsigned long>(zip.size());
        u32(zip, 0x04034b50);
        // Version needed 20, no flags, method 0 (stored), then the time and date fields.
        u16(zip, 20), u16(zip, 0), u16(zip, 0), u16(zip, 0), u16(zip, 0x21);
        // The compressed and uncompressed sizes are both the data's size, since the data is stored
        // as it is.
        u32(zip, crc), u32(zip, data.size()), u32(zip, data.size());
        u16(zip, static_cast<unsigned>(name.size())), u16(zip, 0);
        zip += name + data;
        u32(directory, 0x02014b50);
        u16(directory, 20), u16(directory, 20), u16(directory, 0), u16(directory, 0), u16(directory, 0),
            u16(directory, 0x21);
        u32(directory, crc), u32(directory, data.size()), u32(directory, data.size());
        // Name length, then empty extra field and comment, disk 0 and no internal attributes.
        u16(directory, static_cast<unsigned>(name.size())), u16(directory, 0), u16(directory, 0), u16(directory, 0),
            u16(directory, 0);
        u32(directory, 0), u32(directory, offset);
        directory += name;
    }
    // The directory begins right after the last entry's data; the end record that follows gives
    // its size and this offset, with the entry count written twice, for this disk and in total.
    unsigned long directoryOffset = static_cast<unsigned long>(zip.size());
    zip += directory;
    u32(zip, 0x06054b50);
    u16(zip, 0), u16(zip, 0), u16(zip, static_cast<unsigned>(entries.size())),
        u16(zip, static_cast<unsigned>(entries.size()));
    u32(zip, directory.size()), u32(zip, directoryOffset), u16(zip, 0);
    return zip;
}

// A process that lives until the test ends it.
struct HeldProcess {
    // Zeroed until CreateProcessW fills it, so a failed start leaves hProcess null, which the
    // tests assert on. The process is created suspended and so stays alive, with a valid pid,
    // until End terminates it.
    PROCESS_INFORMATION info{};
    explicit HeldProcess(const std::wstring& exe)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // The path is quoted because the folder names hold spaces; the command line is passed as a
        // non-const buffer because CreateProcessW may write into it.
        std::wstring command = L"\"" + exe + L"\"";
        CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &info);
    }
    // Terminates the process and waits up to 10 s, so it has truly ended before the script's wait
    // or the file checks. The destructor calls End again, so a test may end the process early.
    void End()
    {
        if (info.hProcess) {
            TerminateProcess(info.hProcess, 0);
            WaitForSingleObject(info.hProcess, 10000);
        }
    }
    ~HeldProcess()
    {
        End();
        if (info.hProcess)
            CloseHandle(info.hProcess), CloseHandle(info.hThread);
    }
};

class UpdateScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The helper executables args_recorder and powershell_standin live in a bin folder two
        // levels above the test executable.
        bin_ = GetExecutableFolder() + L"\\..\\..\\bin";
        program_ = ReadBytes(bin_ + L"\\args_recorder.exe");
        ASSERT_FALSE(program_.empty());
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id and a serial make each folder new, also when one test calls SetUp once
        // per case.
        root_ = std::wstring(temp) + L"velmora-script-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(serial_++);
        CreateDirectoryW(root_.c_str(), nullptr);
        // Characters the interpreter treats specially, in both paths. (A "%"
        // would do as well on Windows, whose interpreter never expands a
        // variable's value a second time; Wine's does.)
        folder_ = root_ + L"\\Velmora & Co (1)! ^x; it's";
        CreateDirectoryW(folder_.c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(folder_ + L"\\Velmora.exe", program_));
        ASSERT_TRUE(WriteBytes(folder_ + L"\\version.txt", "old"));
        zip_ = root_ + L"\\it's new; & (v2) ^!.zip";
        log_ = root_ + L"\\started.txt";
        SetEnvironmentVariableW(L"VELMORA_STANDIN_LOG", log_.c_str());
        // Cleared so that a wait time set by an earlier case does not carry over.
        SetEnvironmentVariableW(L"VELMORA_STANDIN_WAIT_MS", nullptr);
    }

    // Writes the archive and returns the script's variables for it.
    ScriptVariables Prepare(const std::string& zipBytes, DWORD programPid, const std::string& digest = "")
    {
        WriteBytes(zip_, zipBytes);
        // An empty digest means the archive's own SHA-256, so by default the archive is the
        // published one.
        ScriptVariables variables = MakeUpdateScriptVariables(zip_, digest.empty() ? Sha256OfBytes(zipBytes) : digest);
        for (auto& [name, value] : variables) {
            if (name == L"VELMORA_UPDATE_TEMP")
                value = folder_ + L"\\update_temp";
            else if (name == L"VELMORA_UPDATE_DIR")
                value = folder_;
            else if (name == L"VELMORA_UPDATE_EXE")
                value = L"Velmora.exe";
            else if (name == L"VELMORA_UPDATE_PID")
                value = std::to_wstring(programPid);
            else if (name == L"VELMORA_UPDATE_POWERSHELL")
                value = bin_ + L"\\powershell_standin.exe";
        }
        return variables;
    }
    std::string NewRelease(bool withProgram = true)
    {
        // A release changes version.txt to "new" and adds sub\data.txt, so the failure checks can
        // tell that nothing was copied.
        std::vector<std::pair<std::string, std::string>> entries = {{"version.txt", "new"}, {"sub/data.txt", "data"}};
        if (withProgram)
            entries.push_back({"Velmora.exe", program_});
        return StoredZip(entries);
    }
    // The id of a process that has already ended.
    DWORD EndedPid()
    {
        // The pid of a process that has ended, so the script has nothing to wait for.
        HeldProcess process(bin_ + L"\\args_recorder.exe");
        process.End();
        return process.info.dwProcessId;
    }
    bool Run(const ScriptVariables& variables)
    {
        // True only if the script was launched and ended within 60 s; false on a failed launch or
        // a timeout.
        HANDLE script = LaunchUpdateScript(folder_, variables);
        if (!script)
            return false;
        bool ended = WaitForSingleObject(script, 60000) == WAIT_OBJECT_0;
        CloseHandle(script);
        return ended;
    }
    // The program was started again from its folder.
    bool Restarted() { return ReadBytes(log_).find("Velmora & Co (1)! ^x; it's\\Velmora.exe\t") != std::string::npos; }
    // The failure outcome: old files in place, the archive kept, the temporary folder and the
    // script gone, and the program started again.
    void ExpectLeftAsItWas()
    {
        EXPECT_EQ(ReadBytes(folder_ + L"\\version.txt"), "old");
        EXPECT_FALSE(Exists(folder_ + L"\\sub"));
        EXPECT_EQ(ReadBytes(folder_ + L"\\Velmora.exe"), program_);
        EXPECT_TRUE(Exists(zip_));
        EXPECT_FALSE(Exists(folder_ + L"\\update_temp"));
        EXPECT_FALSE(Exists(folder_ + L"\\update.bat"));
        EXPECT_TRUE(Restarted());
    }

    static int serial_;
    std::wstring bin_, root_, folder_, zip_, log_;
    std::string program_;
};
int UpdateScript::serial_ = 0;

TEST_F(UpdateScript, ReplacesTheProgramOnceItHasEndedAndRestartsIt)
{
    HeldProcess running(bin_ + L"\\args_recorder.exe");
    ASSERT_TRUE(running.info.hProcess);
    ScriptVariables variables = Prepare(NewRelease(), running.info.dwProcessId);
    HANDLE script = LaunchUpdateScript(folder_, variables);
    ASSERT_TRUE(script);
    // The script written into the program folder is exactly what BuildUpdateScript builds.
    EXPECT_EQ(ReadBytes(folder_ + L"\\update.bat"), BuildUpdateScript());

    // While the program runs, the script waits and has touched nothing.
    for (ULONGLONG deadline = GetTickCount64() + 30000; GetTickCount64() < deadline; Sleep(20))
        if (ReadBytes(log_).find("Wait-Process") != std::string::npos)
            break;
    ASSERT_NE(ReadBytes(log_).find("Wait-Process"), std::string::npos);
    // 300 ms later the script still has not ended, and the files and archive are untouched.
    EXPECT_EQ(WaitForSingleObject(script, 300), WAIT_TIMEOUT);
    EXPECT_EQ(ReadBytes(folder_ + L"\\version.txt"), "old");
    EXPECT_TRUE(Exists(zip_));

    // Ending the program is what lets the script go on to replace the files.
    running.End();
    ASSERT_EQ(WaitForSingleObject(script, 60000), WAIT_OBJECT_0);
    CloseHandle(script);
    EXPECT_EQ(ReadBytes(folder_ + L"\\version.txt"), "new");
    EXPECT_EQ(ReadBytes(folder_ + L"\\sub\\data.txt"), "data");
    EXPECT_FALSE(Exists(zip_));
    EXPECT_FALSE(Exists(folder_ + L"\\update_temp"));
    EXPECT_FALSE(Exists(folder_ + L"\\update.bat"));
    // The restarted program may write to the log after the script has ended, so this polls for up
    // to 30 s.
    for (ULONGLONG deadline = GetTickCount64() + 30000; GetTickCount64() < deadline && !Restarted(); Sleep(20)) {
    }
    EXPECT_TRUE(Restarted()) << ReadBytes(log_);
}

TEST_F(UpdateScript, AFailedStepKeepsTheArchiveAndTheOldProgram)
{
    struct Case {
        const char* name;
        bool programStillRuns;
        bool wrongDigest;
        bool archiveHoldsProgram;
    };
    const Case cases[] = {
        {"the program does not end", true, false, true},
        {"the archive is not the published one", false, true, true},
        {"the archive lacks the program", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case so that each case gets a fresh folder, archive and log;
        // the held process belongs to this iteration and is ended with it.
        SetUp();
        HeldProcess running(bin_ + L"\\args_recorder.exe");
        // The wait time is set only for the case whose program keeps running; the other cases pass
        // the pid of an ended process.
        SetEnvironmentVariableW(L"VELMORA_STANDIN_WAIT_MS", c.programStillRuns ? L"300" : nullptr);
        DWORD pid = c.programStillRuns ? running.info.dwProcessId : EndedPid();
        ASSERT_TRUE(Run(Prepare(NewRelease(c.archiveHoldsProgram), pid,
                                c.wrongDigest ? Sha256OfBytes("another archive") : std::string())));
        // The script can end before the restarted program has logged its start, so this waits
        // before checking.
        for (ULONGLONG deadline = GetTickCount64() + 30000; GetTickCount64() < deadline && !Restarted(); Sleep(20)) {
        }
        ExpectLeftAsItWas();
    }
}

}  // namespace
