#include "platform/audio/file_tags.h"

#include <windows.h>

#include <algorithm>

#include "platform/tags/tag_blocks.h"

namespace velmora::audio {
namespace {

// Positioned reads on an open file; a file that grows or shrinks meanwhile
// only makes a read come back short, which the tag readers handle.
class FileByteReader final : public tags::TagByteReader {
 public:
  FileByteReader(HANDLE file, uint64_t size) : file_(file), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t Read(uint64_t offset, void* buf, size_t n) override
  {
    if (offset >= size_)
      return 0;
    if (n > size_ - offset)
      n = static_cast<size_t>(size_ - offset);
    size_t done = 0;
    while (done < n) {
      OVERLAPPED at{};
      uint64_t pos = offset + done;
      at.Offset = static_cast<DWORD>(pos & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(pos >> 32);
      DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 20));
      DWORD got = 0;
      if (!ReadFile(file_, static_cast<char*>(buf) + done, want, &got, &at) || got == 0)
        break;
      done += got;
    }
    return done;
  }

 private:
  HANDLE file_;
  uint64_t size_;
};

void AddList(DWORD type, bool present, const std::vector<std::string>& entries, std::vector<FileTagBlock>* blocks)
{
    if (present)
        blocks->push_back({type, tags::EncodeTagList(entries)});
}

}  // namespace

bool ReadFileTagBlocksOf(const wchar_t* path, std::vector<FileTagBlock>* blocks)
{
    if (!path || !blocks)
        return false;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        CloseHandle(file);
        return false;
    }
    FileByteReader reader(file, static_cast<uint64_t>(size.QuadPart));
    tags::FileTagBlocks found = tags::ReadFileTagBlocks(reader);
    CloseHandle(file);

    if (found.id3v1.size() == 128)
        blocks->push_back({BASS_TAG_ID3, std::move(found.id3v1)});
    if (!found.id3v2.empty())
        blocks->push_back({BASS_TAG_ID3V2, std::move(found.id3v2)});
    AddList(BASS_TAG_OGG, found.hasVorbis, found.vorbis, blocks);
    AddList(BASS_TAG_RIFF_INFO, found.hasRiffInfo, found.riffInfo, blocks);
    AddList(BASS_TAG_MP4, found.hasMp4, found.mp4, blocks);
    return true;
}

void RegisterFileTags() { RegisterFileTagReader(ReadFileTagBlocksOf); }

}  // namespace velmora::audio
