// The LIST INFO chunk of a RIFF file (WAV, AVI): four-letter keys with
// NUL-terminated texts. The sample data is skipped by its chunk size, never
// read.
#include "block_io.h"
#include "tag_blocks.h"
#include "text_codec.h"

namespace tags {
namespace {

constexpr int kMaxRiffChunks = 100000;

bool IsKeyChar(char c) { return c >= 0x20 && c <= 0x7E && c != '='; }

void ParseInfo(std::string_view info, std::vector<std::string>& entries)
{
    if (info.size() < 4)
        return;
    size_t pos = 4;  // past the list type "INFO"
    while (info.size() - pos >= 8) {
        const std::string_view key = info.substr(pos, 4);
        const uint32_t len = Le32(info, pos + 4);
        pos += 8;
        if (len > info.size() - pos)
            return;
        const std::string_view value = CutAtNul(info.substr(pos, len));
        bool keyOk = true;
        for (char c : key)
            keyOk = keyOk && IsKeyChar(c);
        if (keyOk)
            entries.push_back(std::string(key) + "=" + Utf8OrLatin1ToUtf8(value));
        pos += len;
        if (len & 1) {
            if (pos >= info.size())
                return;
            ++pos;  // chunks are padded to even sizes
        }
    }
}

}  // namespace

bool ReadRiffInfo(TagByteReader& reader, std::vector<std::string>& entries)
{
    entries.clear();
    std::string header;
    if (!ReadRegion(reader, 0, 12, header) || header.compare(0, 4, "RIFF") != 0)
        return false;
    const uint64_t size = reader.Size();
    uint64_t end = 8ull + Le32(header, 4);
    // Streaming writers leave the size 0 or all ones: trust the file instead.
    if (end > size || end < 12)
        end = size;

    uint64_t pos = 12;
    std::string chunk;
    for (int i = 0; i < kMaxRiffChunks && end - pos >= 8; ++i) {
        if (!ReadRegion(reader, pos, 12, chunk) && !ReadRegion(reader, pos, 8, chunk))
            return false;
        const uint32_t len = Le32(chunk, 4);
        if (chunk.compare(0, 4, "LIST") == 0 && chunk.size() == 12 && len >= 4 && chunk.compare(8, 4, "INFO") == 0) {
            const uint64_t avail = end - pos - 8;
            std::string info;
            if (!ReadRegion(reader, pos + 8, len < avail ? len : avail, info))
                return false;
            ParseInfo(info, entries);
            return true;
        }
        pos += 8ull + len + (len & 1);
        if (pos > end)
            return false;
    }
    return false;
}

}  // namespace tags
