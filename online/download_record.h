// Which source each downloaded file came from (an episode's address, a
// YouTube video's "youtube:" and id), so that a file that only shares a
// name with a download (another episode's, another video's, the user's
// own) is never taken for it. Kept in the local data folder as
// "downloads.txt": UTF-8 lines of the full path, a tab and the source. Any
// thread; one lock around each look and write.
#pragma once

#include <string>

// The file at that path now holds that source's download. Lines of files
// that are gone are dropped meanwhile.
void RecordDownloadedFile(const std::wstring& path, const std::wstring& source);
// A file directly in the folder, still there, recorded for that source; ""
// when there is none.
std::wstring FindDownloadedFile(const std::wstring& folder, const std::wstring& source);
// Whether the record holds any source for the file at that path.
bool IsRecordedDownload(const std::wstring& path);
