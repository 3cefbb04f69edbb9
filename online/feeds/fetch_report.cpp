/*
 * Builds the text shown after a failed load: the URL, the HTTP status, an error line, the byte,
 * tag and episode counts, and the response preview when there is one.
 */
#include "online/feeds/fetch_report.h"

namespace feeds {

std::wstring FormatFetchReport(const std::wstring& url, const FeedFetchReport& report)
{
    std::wstring text = L"Feed URL:\r\n" + url + L"\r\n\r\n";
    text += L"HTTP status: " +
            (report.httpStatus ? std::to_wstring(report.httpStatus) : std::wstring(L"(not reached)")) + L"\r\n";
    // A network error takes its own line with any error text after " - "; the text gets an
    // "Error:" line only when there is no network error.
    if (report.networkError != 0) {
        text += L"Network error: " + std::to_wstring(report.networkError);
        if (!report.errorText.empty())
            text += L" - " + report.errorText;
        text += L"\r\n";
    } else if (!report.errorText.empty()) {
        text += L"Error: " + report.errorText + L"\r\n";
    }
    text += L"Bytes received: " + std::to_wstring(report.bytesReceived) + L"\r\n";
    text += L"<item> tags in XML: " + std::to_wstring(report.itemTags) + L"\r\n";
    text += L"Episodes extracted (had audio URL + title): " + std::to_wstring(report.episodesExtracted) + L"\r\n";
    // The preview is appended as it came, with no CR LF after it.
    if (!report.responsePreview.empty())
        text += L"\r\nResponse preview (first 400 chars):\r\n" + report.responsePreview;
    return text;
}

}  // namespace feeds
