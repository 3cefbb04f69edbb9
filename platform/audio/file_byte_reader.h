// A file opened for positioned reads: what the tag readers and the MIDI
// readers read from. A file that grows or shrinks meanwhile only makes a
// read come back short, which both kinds of reader handle.
#pragma once

#include <windows.h>

#include <string>

#include "platform/tags/tag_byte_reader.h"

namespace velmora::audio {

class FileByteReader final : public tags::TagByteReader {
public:
    // Opens the file for reading, sharing it with writers and deleters.
    explicit FileByteReader(const std::wstring& path);
    ~FileByteReader() override;
    FileByteReader(const FileByteReader&) = delete;
    FileByteReader& operator=(const FileByteReader&) = delete;
    // False when the file could not be opened or its size read.
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    uint64_t Size() const override { return size_; }
    size_t Read(uint64_t offset, void* buf, size_t n) override;

private:
    HANDLE file_;
    uint64_t size_ = 0;
};

}  // namespace velmora::audio
