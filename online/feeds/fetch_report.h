// What happened when a feed was fetched, for the user: each stage of the
// request, the answer's status and size, what the feed reader made of it,
// and the first bytes of the answer. Portable: no Win32. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace feeds {

struct FeedFetchReport {
    uint32_t httpStatus = 0;    // 0 when no answer arrived
    uint32_t networkError = 0;  // the failing stage's system error; 0 when none
    std::wstring errorText;     // its text, or the program's own reason
    uint64_t bytesReceived = 0;
    int32_t itemTags = 0;           // written by the feed reader
    int32_t episodesExtracted = 0;  // written by the feed reader
    std::wstring responsePreview;   // the first 400 bytes of the body
};

// The multi-line text shown after a failed load; every line ends with CR
// LF except the preview, which is added as it came. The labels are the
// same in every interface language.
std::wstring FormatFetchReport(const std::wstring& url, const FeedFetchReport& report);

}  // namespace feeds
