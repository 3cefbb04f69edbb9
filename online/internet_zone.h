// Downloaded files marked as coming from the Internet, as browsers mark
// theirs: the "Zone.Identifier" stream beside the file's data, which makes
// the system warn before anything in it is run. Any thread; touches only
// the file.
#pragma once

#include <string>

// Marks the file as downloaded from that address, where its volume keeps
// named streams; false, and nothing written, where it keeps none (FAT, some
// network shares): the download goes on without the mark.
bool MarkDownloadedFromInternet(const std::wstring& path, const std::wstring& sourceUrl);

// Whether the volume of that file keeps named streams.
bool VolumeKeepsNamedStreams(const std::wstring& path);
// Writes the mark into "<path>:Zone.Identifier": the Internet zone and the
// address (without its user name, password, query and fragment, which may
// hold a private token). Only where the volume keeps streams: elsewhere the
// name with a colon is refused, or becomes a file of its own.
bool WriteZoneIdentifier(const std::wstring& path, const std::wstring& sourceUrl);
