// The iTunes item list of an MP4/M4A/MOV file (moov/udta/meta/ilst, or
// moov/meta/ilst). Only atom headers are read on the way; the media data is
// skipped by its size. Entries are "Key=value" in UTF-8 with these keys:
//   (c)nam Title, (c)ART Artist, (c)alb Album, (c)day Date, trkn Track,
//   disk Disc, (c)gen and gnre Genre, (c)cmt Comment, desc Description,
//   aART AlbumArtist, (c)wrt Composer, (c)grp Grouping, (c)lyr Lyrics,
//   (c)too Encoder, cprt Copyright; freeform "----" items by their name;
//   any other text item by its four-letter type.
#include <cstring>

#include "block_io.h"
#include "id3_genre_table.h"
#include "tag_blocks.h"
#include "text_codec.h"

namespace tags {
namespace {

constexpr int kMaxSiblings = 10000;
constexpr int kMaxItemChildren = 16;
constexpr uint64_t kMaxValueBytes = 1u << 20;

struct Atom {
    char type[5] = {};
    uint64_t dataStart = 0;
    uint64_t end = 0;
};

// Reads the atom header at pos within [pos, parentEnd). A size past the
// parent is cut to it, so a lying size can only shorten the walk.
bool ReadAtom(TagByteReader& reader, uint64_t pos, uint64_t parentEnd, Atom& atom)
{
    if (pos >= parentEnd || parentEnd - pos < 8)
        return false;
    std::string h;
    if (!ReadRegion(reader, pos, 8, h))
        return false;
    uint64_t size = Be32(h, 0);
    std::memcpy(atom.type, h.data() + 4, 4);
    uint64_t headerSize = 8;
    if (size == 1) {
        if (parentEnd - pos < 16 || !ReadRegion(reader, pos + 8, 8, h))
            return false;
        size = Be64(h, 0);
        headerSize = 16;
    } else if (size == 0) {
        size = parentEnd - pos;  // runs to the end of its parent
    }
    if (size < headerSize)
        return false;
    atom.dataStart = pos + headerSize;
    atom.end = size > parentEnd - pos ? parentEnd : pos + size;
    return true;
}

bool FindChild(TagByteReader& reader, uint64_t start, uint64_t end, const char* type, Atom& out)
{
    uint64_t pos = start;
    for (int i = 0; i < kMaxSiblings && ReadAtom(reader, pos, end, out); ++i) {
        if (std::memcmp(out.type, type, 4) == 0)
            return true;
        pos = out.end;
    }
    return false;
}

// Where the children of "meta" start: after a version/flags word in MP4
// files, directly after the header in older QuickTime files.
uint64_t MetaChildrenStart(TagByteReader& reader, const Atom& meta)
{
    std::string probe;
    if (ReadRegion(reader, meta.dataStart, 8, probe) && probe.compare(4, 4, "hdlr") == 0)
        return meta.dataStart;
    return meta.dataStart + 4;
}

const char* MappedKey(const char* type)
{
    static const struct {
        const char* atom;
        const char* key;
    } kKeys[] = {
        {"\xA9nam", "Title"},
        {"\xA9"
         "ART",
         "Artist"},
        {"\xA9"
         "alb",
         "Album"},
        {"\xA9"
         "day",
         "Date"},
        {"trkn", "Track"},
        {"disk", "Disc"},
        {"\xA9gen", "Genre"},
        {"gnre", "Genre"},
        {"\xA9"
         "cmt",
         "Comment"},
        {"desc", "Description"},
        {"aART", "AlbumArtist"},
        {"\xA9wrt", "Composer"},
        {"\xA9grp", "Grouping"},
        {"\xA9lyr", "Lyrics"},
        {"\xA9too", "Encoder"},
        {"cprt", "Copyright"},
    };
    for (const auto& k : kKeys)
        if (std::memcmp(k.atom, type, 4) == 0)
            return k.key;
    return nullptr;
}

bool IsUsableKey(std::string_view key)
{
    if (key.empty())
        return false;
    for (char c : key)
        if (c == '=' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

std::string ItemValue(const char* type, uint32_t dataType, std::string_view payload)
{
    const bool numberPair = std::memcmp(type, "trkn", 4) == 0 || std::memcmp(type, "disk", 4) == 0;
    if (numberPair) {
        if (payload.size() < 4 || Be16(payload, 2) == 0)
            return {};
        std::string v = std::to_string(Be16(payload, 2));
        if (payload.size() >= 6 && Be16(payload, 4) != 0)
            v += "/" + std::to_string(Be16(payload, 4));
        return v;
    }
    if (std::memcmp(type, "gnre", 4) == 0) {
        if (payload.size() < 2)
            return {};
        const int n = Be16(payload, 0);  // ID3v1 genre + 1
        return n >= 1 && n <= kId3v1GenreCount ? kId3v1GenreNames[n - 1] : std::string();
    }
    switch (dataType) {
    case 1:  // UTF-8
    case 4:  // UTF-8 sort key
        return Utf8OrLatin1ToUtf8(CutAtNul(payload));
    case 2:  // UTF-16 big-endian
    case 5: {
        const std::string text = Utf16ToUtf8(Utf16FromBytes(payload, true));
        return std::string(CutAtNul(text));
    }
    default: return {};
    }
}

void ReadItem(TagByteReader& reader, const Atom& item, std::vector<std::string>& entries)
{
    std::string key;
    if (std::memcmp(item.type, "----", 4) != 0) {
        const char* mapped = MappedKey(item.type);
        key = mapped ? mapped : Latin1ToUtf8(std::string_view(item.type, 4));
    }
    uint64_t pos = item.dataStart;
    Atom child;
    for (int i = 0; i < kMaxItemChildren && ReadAtom(reader, pos, item.end, child); ++i) {
        pos = child.end;
        const uint64_t len = child.end - child.dataStart;
        if (std::memcmp(child.type, "name", 4) == 0) {
            std::string name;
            if (len > 4 && len - 4 <= 1024 && ReadRegion(reader, child.dataStart + 4, len - 4, name))
                key = Utf8OrLatin1ToUtf8(CutAtNul(name));
        } else if (std::memcmp(child.type, "data", 4) == 0) {
            std::string head, payload;
            if (len < 8 || !ReadRegion(reader, child.dataStart, 8, head))
                return;
            const uint32_t dataType = Be32(head, 0) & 0xFFFFFF;
            if (len - 8 > kMaxValueBytes || !ReadRegion(reader, child.dataStart + 8, len - 8, payload))
                return;
            const std::string value = ItemValue(item.type, dataType, payload);
            if (!value.empty() && IsUsableKey(key))
                entries.push_back(key + "=" + value);
            return;  // only the first data atom of an item
        }
    }
}

}  // namespace

bool ReadMp4Items(TagByteReader& reader, std::vector<std::string>& entries)
{
    entries.clear();
    const uint64_t size = reader.Size();
    Atom first;
    if (!ReadAtom(reader, 0, size, first))
        return false;
    static const char* const kTopLevel[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    bool known = false;
    for (const char* t : kTopLevel)
        known = known || std::memcmp(first.type, t, 4) == 0;
    if (!known)
        return false;

    Atom moov, udta, meta, ilst;
    if (!FindChild(reader, 0, size, "moov", moov))
        return false;
    bool haveMeta = FindChild(reader, moov.dataStart, moov.end, "udta", udta) &&
                    FindChild(reader, udta.dataStart, udta.end, "meta", meta);
    if (!haveMeta)
        haveMeta = FindChild(reader, moov.dataStart, moov.end, "meta", meta);
    if (!haveMeta)
        return false;
    if (!FindChild(reader, MetaChildrenStart(reader, meta), meta.end, "ilst", ilst))
        return false;

    uint64_t pos = ilst.dataStart;
    Atom item;
    for (int i = 0; i < kMaxSiblings && ReadAtom(reader, pos, ilst.end, item); ++i) {
        ReadItem(reader, item, entries);
        pos = item.end;
    }
    return true;
}

}  // namespace tags
