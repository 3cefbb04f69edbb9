/*
 * Runs a program hidden, sends its standard output and error into one pipe, and gathers what it
 * writes until the pipe closes, a deadline passes, a cancel event is set or a size cap is hit.
 * RunChildCapturingOutput makes a kill-on-close job and an overlapped named pipe, starts the child
 * suspended with only the pipe's write end to inherit, puts it in the job and then resumes it. It
 * then drops its own copy of the write end, so the reads see the pipe close once the child and its
 * descendants let go. Every handle sits in an OwnedHandle, so each early return closes the job and
 * ends whatever is still in it.
 */
#include "online/child_process.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

namespace {

std::atomic<unsigned> gPipeNumber{0};

// Stores INVALID_HANDLE_VALUE as null, so one null check covers both failure values the Win32
// calls return.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE Get() const { return handle_; }
    void Reset(HANDLE handle = nullptr)
    {
        if (handle_)
            CloseHandle(handle_);
        handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE handle_;
};

// Our end reads overlapped, so that a deadline or a cancel can end a read
// that the child never completes; the child's end is an ordinary inheritable
// write handle. One instance only, taken at once by our own open.
bool CreateOutputPipe(OwnedHandle* ours, OwnedHandle* childs)
{
    wchar_t name[96];
    swprintf(name, 96, L"\\\\.\\pipe\\velmora-child-%lu-%u-%llu", GetCurrentProcessId(), ++gPipeNumber,
             static_cast<unsigned long long>(GetTickCount64()));
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when a pipe of that name already exists,
    // rather than joining it.
    const DWORD openMode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
    HANDLE server = CreateNamedPipeW(name, openMode,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                     65536, 0, nullptr);
    // When creation with PIPE_REJECT_REMOTE_CLIENTS fails, it is tried once more without that
    // flag.
    if (server == INVALID_HANDLE_VALUE)
        server = CreateNamedPipeW(name, openMode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 65536, 0,
                                  nullptr);
    if (server == INVALID_HANDLE_VALUE)
        return false;
    ours->Reset(server);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // Opening the name connects this write end as the single instance's client; the inheritable
    // attributes let the child receive it.
    HANDLE client = CreateFileW(name, GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (client == INVALID_HANDLE_VALUE)
        return false;
    childs->Reset(client);
    return true;
}

// Returns null when the job cannot be made or its limit cannot be set; in the second case the job
// is closed first.
HANDLE CreateKillOnCloseJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// The child starts suspended, so that nothing it starts can escape the job.
bool StartChild(const std::wstring& program, const std::wstring& commandLine, HANDLE output, HANDLE job,
                OwnedHandle* process)
{
    SIZE_T size = 0;
    // This first call only reports the size a one-entry list needs, so its result is ignored and a
    // size of zero counts as failure.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (size == 0 || !InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return false;
    // The pipe is all the child inherits, whatever else of ours is
    // inheritable at this moment.
    HANDLE inherited[1] = {output};
    bool ok = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                        nullptr, nullptr) != FALSE;
    PROCESS_INFORMATION started{};
    if (ok) {
        STARTUPINFOEXW info{};
        info.StartupInfo.cb = sizeof info;
        info.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        info.StartupInfo.wShowWindow = SW_HIDE;
        info.StartupInfo.hStdOutput = output;
        info.StartupInfo.hStdError = output;
        info.lpAttributeList = attributes;
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');
        // Inheritance must be TRUE for the handle list to take effect; program is passed
        // explicitly, so the command line's first token is not used to find it.
        ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                            CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                            &info.StartupInfo, &started) != FALSE;
    }
    DeleteProcThreadAttributeList(attributes);
    if (!ok)
        return false;
    // The child is still suspended here, so one that cannot join the job is ended before it runs.
    if (!AssignProcessToJobObject(job, started.hProcess)) {
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        return false;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    process->Reset(started.hProcess);
    return true;
}

// Time left before the deadline in milliseconds: 5000 when the deadline is 5000 ms ahead, 0 once
// it has passed, and capped below INFINITE so that a wait always ends.
DWORD MillisecondsUntil(ULONGLONG deadline)
{
    ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0x7FFFFFFE));
}

}  // namespace

std::wstring QuoteCommandArgument(const std::wstring& text, bool always)
{
    if (!always && !text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return text;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote every backslash counts double.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring BuildArgumentText(const std::vector<CommandArgument>& arguments)
{
    std::wstring text;
    for (const CommandArgument& argument : arguments)
        text += (text.empty() ? L"" : L" ") + QuoteCommandArgument(argument.text, argument.quoted);
    return text;
}

std::wstring BuildCommandLine(const std::wstring& program, const std::vector<CommandArgument>& arguments)
{
    // With no arguments the line ends in a blank after the quoted path.
    return L"\"" + program + L"\" " + BuildArgumentText(arguments);
}

ChildRunResult RunChildCapturingOutput(const std::wstring& program, const std::wstring& commandLine,
                                       const ChildRunLimits& limits)
{
    ChildRunResult result;
    const ULONGLONG deadline = GetTickCount64() + limits.deadlineMs;
    OwnedHandle pipe, childEnd, process;
    OwnedHandle job(CreateKillOnCloseJob());
    // These failures leave result.end at NotStarted, and the owners close whatever was already
    // made.
    if (!job.Get() || !CreateOutputPipe(&pipe, &childEnd))
        return result;
    if (!StartChild(program, commandLine, childEnd.Get(), job.Get(), &process))
        return result;
    // Only the child holds the write end now: the output ends when it (and
    // whatever it started) has let go of it.
    childEnd.Reset();
    result.end = ChildRunEnd::Finished;

    // Manual-reset event for the overlapped reads; when it cannot be made, the loop is skipped and
    // only the exit wait follows.
    OwnedHandle readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<char> piece(std::max<DWORD>(limits.readPieceBytes, 1));
    // Waits on the handle and, when one is given, the cancel event; a timeout or any other result
    // counts as DeadlinePassed.
    auto waitFor = [&](HANDLE handle, DWORD timeoutMs) {
        HANDLE handles[2] = {handle, limits.cancel};
        DWORD woke = WaitForMultipleObjects(limits.cancel ? 2 : 1, handles, FALSE, timeoutMs);
        if (woke == WAIT_OBJECT_0)
            return ChildRunEnd::Finished;
        return woke == WAIT_OBJECT_0 + 1 ? ChildRunEnd::Cancelled : ChildRunEnd::DeadlinePassed;
    };
    while (readDone.Get()) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = readDone.Get();
        // Reset before each read, so a signal left by the previous read is not taken for this one.
        ResetEvent(readDone.Get());
        DWORD got = 0;
        if (!ReadFile(pipe.Get(), piece.data(), static_cast<DWORD>(piece.size()), &got, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING)
                break;  // the child's side is closed: the output is complete
            ChildRunEnd waited = waitFor(readDone.Get(), MillisecondsUntil(deadline));
            if (waited != ChildRunEnd::Finished) {
                result.end = waited;
                // The job is ended first so that nothing writes any more. The pending read is then
                // cancelled and awaited, because the system may still write into overlapped and
                // piece, which go out of scope on return.
                TerminateJobObject(job.Get(), 1);
                CancelIoEx(pipe.Get(), &overlapped);
                GetOverlappedResult(pipe.Get(), &overlapped, &got, TRUE);
                return result;
            }
            if (!GetOverlappedResult(pipe.Get(), &overlapped, &got, FALSE))
                break;
        }
        result.output.append(piece.data(), got);
        // Checked after the append, so the output kept can exceed maxOutputBytes by up to one
        // piece.
        if (result.output.size() > limits.maxOutputBytes) {
            result.end = ChildRunEnd::DeadlinePassed;
            return result;  // closing the job ends the child
        }
    }
    // Bounded by both exitWaitMs and what is left of the deadline; only a cancel changes the
    // result, so a timeout here still reports Finished.
    ChildRunEnd waited = waitFor(process.Get(), std::min(limits.exitWaitMs, MillisecondsUntil(deadline)));
    if (waited == ChildRunEnd::Cancelled)
        result.end = waited;
    // A child still running after its wait is ended with everything it
    // started when the job closes.
    return result;
}
