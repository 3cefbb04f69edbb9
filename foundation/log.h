// Diagnostic log: %LOCALAPPDATA%\Velmora\velmora.log, one UTF-8 line per
// entry, moved aside to ".old" once it reaches 1 MiB. Any thread may write.
#pragma once

#include <string>

void StartLogger();
void StopLogger();
void WriteLogLine(const char* tag, const std::string& text);
void LogWide(const char* tag, const std::wstring& text);
void LogFormat(const char* tag, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
std::wstring BuildLogFilePath();
void RotateLogFile();
