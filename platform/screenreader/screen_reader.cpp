#include "platform/screenreader/screen_reader.h"

#include <windows.h>

#include "platform/screenreader/screen_reader_backends.h"

// UTF-8 for the transcript, with line breaks written as "\n" so that one
// call stays one line.
static std::string TranscriptText(const wchar_t* text)
{
    std::wstring flat;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'\r') {
            flat += L"\\n";
            if (p[1] == L'\n')
                ++p;
        } else if (*p == L'\n') {
            flat += L"\\n";
        } else {
            flat += *p;
        }
    }
    if (flat.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, flat.c_str(), static_cast<int>(flat.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, flat.c_str(), static_cast<int>(flat.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

bool ScreenReaderSay(const wchar_t* text, bool interrupt)
{
    if (!text)
        text = L"";
    AppendSpeechTranscript(std::string("say\t") + (interrupt ? "1" : "0") + "\t" + TranscriptText(text));
    // NVDA first: a user running both hears NVDA, whose client is cheaper to ask.
    if (NvdaIsRunning())
        return NvdaSpeak(text, interrupt);
    if (JawsIsRunning())
        return JawsSpeak(text, interrupt);
    return false;
}

void ScreenReaderStop()
{
    AppendSpeechTranscript("stop");
    if (NvdaIsRunning())
        NvdaCancel();
    else if (JawsIsRunning())
        JawsStop();
}

void ScreenReaderRelease()
{
    JawsRelease();
    NvdaRelease();
}
