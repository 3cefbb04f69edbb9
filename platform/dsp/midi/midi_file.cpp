// Standard MIDI file reading: chunks, running status, meta and SysEx events,
// the tempo map, and the RIFF RMID wrapping.
#include "midi_file.h"

#include <algorithm>
#include <cstring>

#include "platform/tags/text_codec.h"

namespace velmora::midi {
namespace {

// Nothing real comes near these; past them a file is hostile.
constexpr size_t kMaxEvents = 8u << 20;
// ReadSmf stops taking events past this time and marks the song truncated.
constexpr double kMaxSongSeconds = 24.0 * 3600.0;
// ReadMidiFile refuses larger sources before reading, which also bounds every track buffer, since
// track lengths are clipped to the source.
constexpr uint64_t kMaxFileBytes = 64u << 20;

// Big-endian, the order of SMF header fields and chunk lengths.
uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
// Little-endian, for the RIFF wrapper's chunk lengths.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// kEnd marks where a track stopped, cleanly or not, so endSeconds reaches it even when no event
// lies there.
enum RawKind : uint8_t { kChannel, kTempo, kText, kEnd };

// One event from any track before timing. tick is absolute within its track. seq is the order of
// addition across all tracks, which keeps file order among equal ticks and tracks after sorting.
struct Raw {
    uint64_t tick;
    uint32_t track;
    uint32_t seq;
    RawKind kind;
    uint8_t status, data1, data2;
    uint32_t value;  // tempo, or text index
};

// Bytes of a text meta event, held apart from Raw; a kText Raw points here through its value
// index.
struct Text {
    uint8_t type;  // meta type: 1 text, 3 name, 5 lyric
    uint32_t track;
    std::string bytes;
};

// Drops leading and trailing bytes up to space, control characters included; bytes of 0x80 and
// above are kept, so UTF-8 and Latin-1 letters survive.
std::string Trimmed(std::string s)
{
    size_t a = 0;
    while (a < s.size() && (unsigned char)s[a] <= ' ')
        ++a;
    size_t b = s.size();
    while (b > a && (unsigned char)s[b - 1] <= ' ')
        --b;
    return s.substr(a, b - a);
}

// Reads one MTrk body into Raw events appended to a list that all tracks share; texts go to a
// shared list too, so text indexes stay valid across tracks.
class TrackParser {
public:
    TrackParser(const std::vector<uint8_t>& bytes, uint32_t track, std::vector<Raw>* raws, std::vector<Text>* texts)
        : p_(bytes.data()), n_(bytes.size()), track_(track), raws_(raws), texts_(texts)
    {}

    // False when the track is damaged or cut off (what came before is kept).
    bool Parse()
    {
        // Absolute tick, summed from the deltas; 64 bits leave room for many 28-bit deltas.
        uint64_t tick = 0;
        uint8_t running = 0;
        while (pos_ < n_) {
            uint32_t delta;
            if (!Vlq(&delta))
                return End(tick, false);
            tick += delta;
            if (pos_ >= n_)
                return End(tick, false);
            uint8_t b = p_[pos_];
            uint8_t status;
            // A byte without the top bit reuses the last channel status; with no such status the
            // event cannot be read.
            if (b & 0x80) {
                status = b;
                ++pos_;
            } else if (running) {
                status = running;  // running status: b is the first data byte
            } else {
                return End(tick, false);
            }
            if (status < 0xF0) {
                running = status;
                // 0xC0..0xDF take one data byte; other channel messages take two.
                int count = (status & 0xE0) == 0xC0 ? 1 : 2;
                uint8_t d[2] = {0, 0};
                for (int i = 0; i < count; ++i) {
                    // A byte with its top bit set where data should be means the event is cut
                    // short.
                    if (pos_ >= n_ || (p_[pos_] & 0x80))
                        return End(tick, false);
                    d[i] = p_[pos_++];
                }
                if (!Add({tick, track_, 0, kChannel, status, d[0], d[1], 0}))
                    return End(tick, false);
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t len;
                // Comparing len with n_ - pos_ rather than pos_ + len with n_ keeps the check from
                // wrapping.
                if (!Vlq(&len) || len > n_ - pos_)
                    return End(tick, false);
                pos_ += len;  // SysEx is not interpreted
            } else if (status == 0xFF) {
                if (pos_ >= n_)
                    return End(tick, false);
                uint8_t type = p_[pos_++];
                uint32_t len;
                if (!Vlq(&len) || len > n_ - pos_)
                    return End(tick, false);
                const uint8_t* data = p_ + pos_;
                pos_ += len;
                // End-of-track is the only clean exit; any bytes after it are not read.
                if (type == 0x2F)
                    return End(tick, true);
                if (type == 0x51 && len >= 3) {
                    uint32_t tempo = (uint32_t(data[0]) << 16) | (uint32_t(data[1]) << 8) | data[2];
                    // A zero tempo is skipped, so Time never sets perTick to zero from it.
                    if (tempo > 0 && !Add({tick, track_, 0, kTempo, 0, 0, 0, tempo}))
                        return End(tick, false);
                } else if ((type == 0x01 || type == 0x03 || type == 0x05) && len > 0) {
                    texts_->push_back({type, track_, std::string(reinterpret_cast<const char*>(data), len)});
                    // The text is stored first, so its index is the list size minus one.
                    if (!Add({tick, track_, 0, kText, type, 0, 0, uint32_t(texts_->size() - 1)}))
                        return End(tick, false);
                }
            } else {
                return End(tick, false);  // no other status belongs in a file
            }
        }
        // Running out of bytes without an end-of-track mark counts as cut off.
        return End(tick, false);
    }

private:
    // Reads at most four bytes of 7 bits each, high group first; 0x81 0x00 gives 128. A fifth
    // continuation byte, or running out of bytes, fails.
    bool Vlq(uint32_t* v)
    {
        uint32_t x = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= n_)
                return false;
            uint8_t b = p_[pos_++];
            x = (x << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *v = x;
                return true;
            }
        }
        return false;
    }
    // The cap applies to the shared list, so it counts events across all tracks; seq is the list's
    // size at insertion.
    bool Add(Raw r)
    {
        if (raws_->size() >= kMaxEvents)
            return false;
        r.seq = uint32_t(raws_->size());
        raws_->push_back(r);
        return true;
    }
    // Adds the end mark at the last tick reached; at the cap the mark is dropped, but the result
    // is unchanged.
    bool End(uint64_t tick, bool clean)
    {
        Add({tick, track_, 0, kEnd, 0, 0, 0, 0});
        return clean;
    }

    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    uint32_t track_;
    std::vector<Raw>* raws_;
    std::vector<Text>* texts_;
};

// Seconds of each raw event through a tempo map built from the kTempo ones
// among them (sorted in place by tick, track and file order).
void Time(std::vector<Raw>& raws, uint16_t division, double offset, std::vector<double>* seconds)
{
    // stable_sort plus seq makes the order total, so one track's equal-tick events keep file order
    // and lower tracks come first.
    std::stable_sort(raws.begin(), raws.end(), [](const Raw& a, const Raw& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        if (a.track != b.track)
            return a.track < b.track;
        return a.seq < b.seq;
    });
    seconds->resize(raws.size());
    double perTick;
    const bool smpte = (division & 0x8000) != 0;
    if (smpte) {
        // The high byte is minus the frame rate and the low byte the ticks per frame; 0xE728 gives
        // 25 fps and 40 ticks, so 1 ms a tick. 29 is counted as 29.97.
        int fps = -int8_t(division >> 8);
        double frames = fps == 29 ? 29.97 : double(fps);
        int sub = division & 0xFF;
        perTick = 1.0 / (std::max(frames, 1.0) * std::max(sub, 1));
    } else {
        // Before any tempo event the tempo is 500000 microseconds a quarter; with division 480 a
        // tick is 0.5 / 480 s, about 1.04 ms.
        perTick = 500000.0 / 1e6 / double(std::max<int>(division, 1));
    }
    uint64_t lastTick = 0;
    double now = offset;
    for (size_t i = 0; i < raws.size(); ++i) {
        // Each gap is priced at the tempo in force before the event, since a tempo event changes
        // perTick only after its own time is set.
        now += double(raws[i].tick - lastTick) * perTick;
        lastTick = raws[i].tick;
        (*seconds)[i] = now;
        // Under SMPTE timing the tick length is fixed, so tempo events change nothing.
        if (raws[i].kind == kTempo && !smpte)
            perTick = double(raws[i].value) / 1e6 / double(std::max<int>(division, 1));
    }
}

// base and size bound the SMF within the source, which for RMID is the data chunk.
bool ReadSmf(ByteSource& src, uint64_t base, uint64_t size, const std::string& riffName, MidiSong* song,
             std::string* error)
{
    uint8_t head[14];
    // At least 6 header bytes are needed, to reach format and division.
    if (size < 14 || !ReadAll(src, base, head, 14) || std::memcmp(head, "MThd", 4) != 0 || Be32(head + 4) < 6) {
        *error = "not a MIDI file";
        return false;
    }
    const uint16_t format = Be16(head + 8);
    const uint16_t division = Be16(head + 12);
    if (division == 0) {
        *error = "no time division";
        return false;
    }
    song->format = format;
    // The header is skipped by its stated length, so longer headers are stepped over.
    uint64_t pos = base + 8 + Be32(head + 4);
    const uint64_t end = base + size;

    std::vector<std::vector<uint8_t>> tracks;
    // Other chunk types are stepped over; at most 65535 tracks are kept.
    while (pos < end && end - pos >= 8 && tracks.size() < 65535) {
        uint8_t ch[8];
        if (!ReadAll(src, pos, ch, 8))
            break;
        uint64_t len = Be32(ch + 4);
        uint64_t avail = end - pos - 8;
        if (std::memcmp(ch, "MTrk", 4) == 0) {
            if (len > avail) {
                len = avail;  // cut off: play what is there
                song->truncated = true;
            }
            std::vector<uint8_t> bytes(static_cast<size_t>(len));
            if (len && !ReadAll(src, pos + 8, bytes.data(), bytes.size()))
                break;
            tracks.push_back(std::move(bytes));
        }
        // A chunk reaching or passing the end is the last one.
        if (len >= avail)
            break;
        pos += 8 + len;
    }
    if (tracks.empty()) {
        *error = "no tracks";
        return false;
    }
    song->tracks = int(tracks.size());

    std::vector<Raw> raws;
    std::vector<Text> texts;
    std::vector<double> seconds;
    std::vector<Raw> timed;
    std::vector<double> timedSeconds;
    if (format == 2) {
        // Independent patterns, one after the other, each with its own tempo.
        double offset = 0;
        for (size_t t = 0; t < tracks.size(); ++t) {
            raws.clear();
            if (!TrackParser(tracks[t], uint32_t(t), &raws, &texts).Parse())
                song->truncated = true;
            // Each track starts in seconds where the previous one ended, its end mark included.
            Time(raws, division, offset, &seconds);
            if (!seconds.empty())
                offset = seconds.back();
            timed.insert(timed.end(), raws.begin(), raws.end());
            timedSeconds.insert(timedSeconds.end(), seconds.begin(), seconds.end());
        }
    } else {
        // Formats 0 and 1 put all tracks into one list timed by one tempo map, so a tempo event in
        // any track times every track's events.
        for (size_t t = 0; t < tracks.size(); ++t) {
            if (!TrackParser(tracks[t], uint32_t(t), &raws, &texts).Parse())
                song->truncated = true;
        }
        Time(raws, division, 0.0, &seconds);
        timed.swap(raws);
        timedSeconds.swap(seconds);
    }

    // A type-1 text starting with "@K" marks the file as karaoke, which turns its other non-'@'
    // type-1 texts into lyrics.
    bool karaoke = false;
    for (const Text& t : texts) {
        if (t.type == 0x01 && t.bytes.compare(0, 2, "@K") == 0)
            karaoke = true;
    }
    std::string karaokeTitle, firstName, firstText;
    for (size_t i = 0; i < timed.size(); ++i) {
        const Raw& r = timed[i];
        const double s = timedSeconds[i];
        // timed is in time order, so the first event past the cap ends the loop.
        if (s > kMaxSongSeconds) {
            song->truncated = true;
            break;
        }
        // Tempo, text and end marks count here as well as channel events.
        song->endSeconds = std::max(song->endSeconds, s);
        if (r.kind == kChannel) {
            song->events.push_back({s, r.status, r.data1, r.data2});
        } else if (r.kind == kText) {
            const Text& t = texts[r.value];
            std::string utf8 = tags::Utf8OrLatin1ToUtf8(t.bytes);
            // "@T" texts give the title; the first one wins.
            if (t.type == 0x01 && utf8.compare(0, 2, "@T") == 0) {
                if (karaokeTitle.empty())
                    karaokeTitle = Trimmed(utf8.substr(2));
            } else if (t.type == 0x05 || (t.type == 0x01 && karaoke && utf8[0] != '@')) {
                song->lyrics.push_back({s, utf8});
            }
            // Names and texts for the fallback title come only from track 0.
            if (t.track == 0 && t.type == 0x03 && firstName.empty())
                firstName = Trimmed(utf8);
            if (t.track == 0 && t.type == 0x01 && firstText.empty() && utf8[0] != '@')
                firstText = Trimmed(utf8);
        }
    }
    if (!karaokeTitle.empty())
        song->title = karaokeTitle;
    else if (!riffName.empty())
        song->title = tags::Utf8OrLatin1ToUtf8(riffName);
    else if (!firstName.empty())
        song->title = firstName;
    else
        song->title = firstText;
    return true;
}

}  // namespace

bool LooksLikeMidi(const uint8_t* head, size_t n)
{
    if (n >= 4 && std::memcmp(head, "MThd", 4) == 0)
        return true;
    return n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0;
}

bool ReadMidiFile(ByteSource& src, MidiSong* song, std::string* error)
{
    // A null error pointer is allowed; messages then go to a local string.
    std::string dummy;
    if (!error)
        error = &dummy;
    *song = MidiSong();
    const uint64_t size = src.Size();
    if (size > kMaxFileBytes) {
        *error = "too large for a MIDI file";
        return false;
    }
    uint8_t head[12] = {};
    // Reads up to 12 bytes. A shorter file leaves the rest zero, fails the RIFF test, and is then
    // refused by ReadSmf's size check.
    if (!ReadAll(src, 0, head, std::min<uint64_t>(size, 12))) {
        *error = "not a MIDI file";
        return false;
    }
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0) {
        // The RIFF length counts from byte 8; end is capped at the source size.
        const uint64_t end = std::min<uint64_t>(size, 8ull + Le32(head + 4));
        uint64_t pos = 12;
        uint64_t dataAt = 0, dataSize = 0;
        std::string riffName;
        while (end > pos && end - pos >= 8) {
            // 12 bytes, so the LIST form type can be read into ch + 8.
            uint8_t ch[12];
            if (!ReadAll(src, pos, ch, 8))
                break;
            // Chunk lengths are clipped to what the form still holds.
            uint64_t len = std::min<uint64_t>(Le32(ch + 4), end - pos - 8);
            // Only the first data chunk of nonzero length is used.
            if (std::memcmp(ch, "data", 4) == 0 && !dataSize) {
                dataAt = pos + 8;
                dataSize = len;
            } else if (std::memcmp(ch, "LIST", 4) == 0 && len >= 4 && ReadAll(src, pos + 8, ch + 8, 4) &&
                       std::memcmp(ch + 8, "INFO", 4) == 0) {
                uint64_t q = pos + 12, qend = pos + 8 + len;
                while (qend > q && qend - q >= 8) {
                    uint8_t sub[8];
                    if (!ReadAll(src, q, sub, 8))
                        break;
                    uint64_t sl = std::min<uint64_t>(Le32(sub + 4), qend - q - 8);
                    if (std::memcmp(sub, "INAM", 4) == 0 && riffName.empty()) {
                        // INAM is read up to 1024 bytes and cut at its first NUL.
                        std::string v(size_t(std::min<uint64_t>(sl, 1024)), '\0');
                        if (ReadAll(src, q + 8, v.data(), v.size()))
                            riffName = Trimmed(std::string(v.c_str()));
                    }
                    // RIFF pads odd-length chunks to even; a 5-byte value advances 8 + 5 + 1 = 14
                    // bytes.
                    q += 8 + sl + (sl & 1);
                }
            }
            pos += 8 + len + (len & 1);
        }
        if (!dataSize) {
            *error = "RMID file without MIDI data";
            return false;
        }
        // The SMF is read inside the data chunk, so its end is the chunk's end, not the file's.
        return ReadSmf(src, dataAt, dataSize, riffName, song, error);
    }
    return ReadSmf(src, 0, size, std::string(), song, error);
}

}  // namespace velmora::midi
