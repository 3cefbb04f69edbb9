// Running an outside program hidden and reading what it writes: its command
// line built by the standard Windows quoting rules (no shell takes part),
// standard output and standard error on one pipe that is the only handle it
// inherits, the child and everything it starts kept in a job object that
// ends them all when the run is over, and an overall deadline. No state; any
// thread; each call owns its pipe, process and job.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One argument of a command line. `quoted` stands it in double quotes even
// when the rules would not need them; otherwise it is quoted only when it
// is empty or holds a blank, a tab, a line break or a double quote.
struct CommandArgument {
    std::wstring text;
    bool quoted = false;
};

// The argument as the C runtime and CommandLineToArgvW read it back: inside
// quotes, backslashes before a double quote (or before the closing quote)
// are doubled and the double quote is escaped.
std::wstring QuoteCommandArgument(const std::wstring& text, bool always);
// The arguments, each quoted as it needs, joined by blanks.
std::wstring BuildArgumentText(const std::vector<CommandArgument>& arguments);
// The program's path in double quotes, a blank, then the argument text.
std::wstring BuildCommandLine(const std::wstring& program, const std::vector<CommandArgument>& arguments);

struct ChildRunLimits {
    // The whole run: the output and the end of the process.
    DWORD deadlineMs = 120000;
    // Once the output has ended, how long the process may take to end.
    DWORD exitWaitMs = 30000;
    DWORD readPieceBytes = 4095;
    // More output than this ends the run as if its deadline had passed.
    size_t maxOutputBytes = 64u << 20;
    // A manual-reset event; when it is set the run ends at once.
    HANDLE cancel = nullptr;
};

enum class ChildRunEnd {
    Finished,        // the output ended (the process may have been ended after the exit wait)
    NotStarted,      // the pipe, the job or the process could not be made
    DeadlinePassed,  // the deadline passed or the output grew too large
    Cancelled,       // the cancel event was set
};

struct ChildRunResult {
    ChildRunEnd end = ChildRunEnd::NotStarted;
    std::string output;  // the bytes read so far
};

// Starts program (a full path; nothing is searched for) with the command
// line, reads its output to the end, and waits for it to end. Whatever is
// still running of it afterwards, or when the run is cut short, is ended
// with everything it started.
ChildRunResult RunChildCapturingOutput(const std::wstring& program, const std::wstring& commandLine,
                                       const ChildRunLimits& limits);
