// Reading a SoundFont 2 file: the RIFF "sfbk" form with its INFO, sdta and
// pdta lists. Every index the hydra chunks hold is checked against what the
// file really has before it is followed.
#include <algorithm>
#include <bit>
#include <cstring>

#include "soundfont.h"

namespace velmora::midi {
namespace {

static_assert(std::endian::native == std::endian::little, "sample words are read in place");

// The hydra (pdta) is small in any real font; a larger one is hostile.
constexpr uint64_t kMaxHydraBytes = 64u << 20;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Span {
    uint64_t offset = 0;
    uint64_t size = 0;
    bool found = false;
};

std::string FixedName(const uint8_t* p, size_t n)
{
    size_t len = 0;
    while (len < n && p[len])
        ++len;
    std::string s(reinterpret_cast<const char*>(p), len);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Calls f(id, offset, size) for each chunk in [begin, end); false when a
// chunk header is cut off. A chunk that claims more than is left is cut to
// what is there, and the caller's checks decide whether that is enough.
template <typename F>
bool ForEachChunk(ByteSource& src, uint64_t begin, uint64_t end, F f)
{
    uint64_t pos = begin;
    while (end - pos >= 8) {
        uint8_t head[8];
        if (!ReadAll(src, pos, head, 8))
            return false;
        uint64_t size = Le32(head + 4);
        uint64_t body = pos + 8;
        uint64_t avail = end - body;
        if (!f(head, body, std::min(size, avail), size <= avail))
            return true;
        if (size >= avail)
            break;
        pos = body + size + (size & 1);
    }
    return true;
}

struct Hydra {
    std::string phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};

// One zone's generators (records [from, to) of gens); false when its
// terminal generator names a missing target. Generators after the terminal
// one are ignored.
bool ReadGenerators(const uint8_t* gens, size_t from, size_t to, bool preset, size_t targetCount, Zone* zone,
                    std::string* error)
{
    const int terminal = preset ? kGenInstrument : kGenSampleId;
    for (size_t i = from; i < to; ++i) {
        const uint8_t* r = gens + i * 4;
        int oper = Le16(r);
        int16_t amount = int16_t(Le16(r + 2));
        if (oper == kGenKeyRange) {
            zone->keyLo = r[2];
            zone->keyHi = r[3];
        } else if (oper == kGenVelRange) {
            zone->velLo = r[2];
            zone->velHi = r[3];
        } else if (oper == terminal) {
            if (uint16_t(amount) >= targetCount) {
                *error = preset ? "preset zone names a missing instrument" : "instrument zone names a missing sample";
                return false;
            }
            zone->target = uint16_t(amount);
            return true;
        } else if (oper < kGenPitch && oper != kGenInstrument && oper != kGenSampleId) {
            if (preset && !PresetMayOffset(oper))
                continue;
            zone->gens.Set(oper, amount);
        }
    }
    return true;
}

// One zone's modulators (records [from, to) of mods).
void ReadModulators(const uint8_t* mods, size_t from, size_t to, Zone* zone)
{
    for (size_t i = from; i < to; ++i) {
        const uint8_t* r = mods + i * 10;
        Modulator mod;
        mod.source = Le16(r);
        mod.dest = Le16(r + 2);
        mod.amount = int16_t(Le16(r + 4));
        mod.amountSource = Le16(r + 6);
        mod.transform = Le16(r + 8);
        // A later identical modulator replaces the earlier one.
        auto same = std::find_if(zone->mods.begin(), zone->mods.end(),
                                 [&](const Modulator& o) { return o.SameAs(mod); });
        if (same != zone->mods.end())
            *same = mod;
        else
            zone->mods.push_back(mod);
    }
}

// The zones of bags [first, last): those with a target into zones, the
// first one without as the global zone.
bool ReadZoneList(const std::string& bags, const std::string& gens, const std::string& mods, size_t first, size_t last,
                  bool preset, size_t targetCount, Zone* global, std::vector<Zone>* zones, std::string* error)
{
    const size_t bagCount = bags.size() / 4;
    const auto* b = reinterpret_cast<const uint8_t*>(bags.data());
    for (size_t z = first; z < last; ++z) {
        if (z + 1 >= bagCount) {
            *error = "zone list runs past its bags";
            return false;
        }
        size_t g0 = Le16(b + z * 4), g1 = Le16(b + (z + 1) * 4);
        size_t m0 = Le16(b + z * 4 + 2), m1 = Le16(b + (z + 1) * 4 + 2);
        if (g0 > g1 || g1 > gens.size() / 4 || m0 > m1 || m1 > mods.size() / 10) {
            *error = "zone generators or modulators out of order";
            return false;
        }
        Zone zone;
        if (!ReadGenerators(reinterpret_cast<const uint8_t*>(gens.data()), g0, g1, preset, targetCount, &zone, error))
            return false;
        ReadModulators(reinterpret_cast<const uint8_t*>(mods.data()), m0, m1, &zone);
        if (zone.target >= 0) {
            zones->push_back(std::move(zone));
        } else if (z == first) {
            *global = std::move(zone);  // the first zone without a terminal generator
        }
    }
    return true;
}

bool CheckRecords(const std::string& chunk, size_t size, const char* name, std::string* error)
{
    if (chunk.size() < size || chunk.size() % size != 0) {
        *error = std::string("bad ") + name + " chunk";
        return false;
    }
    return true;
}

// Where the form's lists and its sample chunks lie.
struct Layout {
    Span info, smpl, sm24, pdta;
};

// The lists of the form up to `end`, and the sample chunks of its sdta list;
// false when a chunk header is cut off.
bool FindLists(ByteSource& src, uint64_t end, Layout* at)
{
    return ForEachChunk(src, 12, end, [&](const uint8_t* h, uint64_t body, uint64_t size, bool) {
        if (std::memcmp(h, "LIST", 4) != 0 || size < 4)
            return true;
        uint8_t type[4];
        if (!ReadAll(src, body, type, 4))
            return false;
        Span list{body + 4, size - 4, true};
        if (std::memcmp(type, "INFO", 4) == 0)
            at->info = list;
        else if (std::memcmp(type, "sdta", 4) == 0) {
            ForEachChunk(src, list.offset, list.offset + list.size,
                         [&](const uint8_t* c, uint64_t o, uint64_t s, bool whole) {
                             if (std::memcmp(c, "smpl", 4) == 0)
                                 at->smpl = {o, whole ? s : s & ~uint64_t(1), true};
                             else if (std::memcmp(c, "sm24", 4) == 0 && whole)
                                 at->sm24 = {o, s, true};
                             return true;
                         });
        } else if (std::memcmp(type, "pdta", 4) == 0)
            at->pdta = list;
        return true;
    });
}

// The bank's name (INFO's INAM chunk), else empty.
std::string ReadName(ByteSource& src, const Span& info)
{
    std::string out;
    ForEachChunk(src, info.offset, info.offset + info.size, [&](const uint8_t* c, uint64_t o, uint64_t s, bool) {
        if (std::memcmp(c, "INAM", 4) == 0 && s > 0) {
            std::string name(size_t(std::min<uint64_t>(s, 256)), '\0');
            if (ReadAll(src, o, name.data(), name.size()))
                out = FixedName(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        }
        return true;
    });
    return out;
}

// The nine chunks of the pdta list, each whole and of whole records.
bool ReadHydra(ByteSource& src, const Span& pdta, Hydra* hy, std::string* error)
{
    struct Want {
        const char* id;
        std::string* into;
    } wants[] = {{"phdr", &hy->phdr}, {"pbag", &hy->pbag}, {"pmod", &hy->pmod},
                 {"pgen", &hy->pgen}, {"inst", &hy->inst}, {"ibag", &hy->ibag},
                 {"imod", &hy->imod}, {"igen", &hy->igen}, {"shdr", &hy->shdr}};
    bool whole = true;
    ForEachChunk(src, pdta.offset, pdta.offset + pdta.size, [&](const uint8_t* c, uint64_t o, uint64_t s, bool all) {
        for (auto& w : wants) {
            if (std::memcmp(c, w.id, 4) != 0)
                continue;
            if (!all || s > kMaxHydraBytes) {
                whole = false;
                return false;
            }
            w.into->resize(size_t(s));
            if (!ReadAll(src, o, w.into->data(), size_t(s)))
                whole = false;
        }
        return whole;
    });
    if (!whole) {
        *error = "preset data cut off";
        return false;
    }
    return CheckRecords(hy->phdr, 38, "phdr", error) && CheckRecords(hy->pbag, 4, "pbag", error) &&
           CheckRecords(hy->pmod, 10, "pmod", error) && CheckRecords(hy->pgen, 4, "pgen", error) &&
           CheckRecords(hy->inst, 22, "inst", error) && CheckRecords(hy->ibag, 4, "ibag", error) &&
           CheckRecords(hy->imod, 10, "imod", error) && CheckRecords(hy->igen, 4, "igen", error) &&
           CheckRecords(hy->shdr, 46, "shdr", error);
}

// The sample words, which must really be in the file, and their low bytes
// when the file has whole ones.
bool ReadSampleData(ByteSource& src, const Layout& at, SoundFont* font, std::string* error)
{
    if (!at.smpl.found || at.smpl.size < 2)
        return true;
    font->samples.resize(size_t(at.smpl.size / 2));
    if (!ReadAll(src, at.smpl.offset, font->samples.data(), font->samples.size() * 2)) {
        *error = "sample data cut off";
        return false;
    }
    if (at.sm24.found && at.sm24.size >= font->samples.size()) {
        font->samples24.resize(font->samples.size());
        if (!ReadAll(src, at.sm24.offset, font->samples24.data(), font->samples24.size()))
            font->samples24.clear();
    }
    return true;
}

// The sample headers (the last record is the terminal one), each inside the
// sample data unless it names ROM.
bool ReadSampleHeaders(const std::string& shdr, SoundFont* font, std::string* error)
{
    const auto* sh = reinterpret_cast<const uint8_t*>(shdr.data());
    const size_t count = shdr.size() / 46 - 1;
    const uint64_t words = font->samples.size();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = sh + i * 46;
        SampleHeader s;
        s.name = FixedName(r, 20);
        s.start = Le32(r + 20);
        s.end = Le32(r + 24);
        s.loopStart = Le32(r + 28);
        s.loopEnd = Le32(r + 32);
        s.rate = Le32(r + 36);
        s.originalPitch = r[40];
        s.pitchCorrection = int8_t(r[41]);
        s.type = Le16(r + 44);
        if (!(s.type & kSampleRom) && (s.start > s.end || s.end > words)) {
            *error = "a sample lies outside the sample data";
            return false;
        }
        if (s.rate == 0 || s.rate > 1000000)
            s.rate = 44100;
        font->sampleHeaders.push_back(std::move(s));
    }
    return true;
}

// The instruments (the last record is the terminal one) with their zones.
bool ReadInstruments(const Hydra& hy, SoundFont* font, std::string* error)
{
    const auto* in = reinterpret_cast<const uint8_t*>(hy.inst.data());
    const size_t count = hy.inst.size() / 22 - 1;
    for (size_t i = 0; i < count; ++i) {
        size_t b0 = Le16(in + i * 22 + 20), b1 = Le16(in + (i + 1) * 22 + 20);
        if (b0 > b1) {
            *error = "instrument zones out of order";
            return false;
        }
        Instrument inst;
        inst.name = FixedName(in + i * 22, 20);
        if (!ReadZoneList(hy.ibag, hy.igen, hy.imod, b0, b1, false, font->sampleHeaders.size(), &inst.global,
                          &inst.zones, error))
            return false;
        // ROM samples are not in the file: their zones cannot sound.
        std::erase_if(inst.zones,
                      [&](const Zone& z) { return font->sampleHeaders[size_t(z.target)].type & kSampleRom; });
        font->instruments.push_back(std::move(inst));
    }
    return true;
}

// The presets (the last record is the terminal one) with their zones, over
// the instruments already read.
bool ReadPresets(const Hydra& hy, SoundFont* font, std::string* error)
{
    const auto* ph = reinterpret_cast<const uint8_t*>(hy.phdr.data());
    const size_t count = hy.phdr.size() / 38 - 1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = ph + i * 38;
        size_t b0 = Le16(r + 24), b1 = Le16(r + 38 + 24);
        if (b0 > b1) {
            *error = "preset zones out of order";
            return false;
        }
        Preset p;
        p.name = FixedName(r, 20);
        p.program = Le16(r + 20);
        p.bank = Le16(r + 22);
        if (!ReadZoneList(hy.pbag, hy.pgen, hy.pmod, b0, b1, true, font->instruments.size(), &p.global, &p.zones,
                          error))
            return false;
        font->presets.push_back(std::move(p));
    }
    return true;
}

}  // namespace

int16_t GeneratorDefault(int gen)
{
    switch (gen) {
    case kGenInitialFilterFc: return 13500;
    case kGenDelayModLfo:
    case kGenDelayVibLfo:
    case kGenDelayModEnv:
    case kGenAttackModEnv:
    case kGenHoldModEnv:
    case kGenDecayModEnv:
    case kGenReleaseModEnv:
    case kGenDelayVolEnv:
    case kGenAttackVolEnv:
    case kGenHoldVolEnv:
    case kGenDecayVolEnv:
    case kGenReleaseVolEnv: return -12000;
    case kGenKeynum:
    case kGenVelocity:
    case kGenOverridingRootKey: return -1;
    case kGenScaleTuning: return 100;
    default: return 0;
    }
}

bool PresetMayOffset(int gen)
{
    switch (gen) {
    case kGenStartAddrsOffset:
    case kGenEndAddrsOffset:
    case kGenStartloopAddrsOffset:
    case kGenEndloopAddrsOffset:
    case kGenStartAddrsCoarseOffset:
    case kGenEndAddrsCoarseOffset:
    case kGenStartloopAddrsCoarseOffset:
    case kGenEndloopAddrsCoarseOffset:
    case kGenKeynum:
    case kGenVelocity:
    case kGenSampleModes:
    case kGenExclusiveClass:
    case kGenOverridingRootKey:
    case kGenInstrument:
    case kGenSampleId:
    case kGenKeyRange:
    case kGenVelRange: return false;
    default: return gen >= 0 && gen < kGenPitch;
    }
}

const Preset* SoundFont::Find(int bank, int program) const
{
    for (const Preset& p : presets) {
        if (p.bank == bank && p.program == program)
            return &p;
    }
    return nullptr;
}

std::shared_ptr<const SoundFont> ReadSoundFont(ByteSource& src, std::string* error)
{
    std::string dummy;
    if (!error)
        error = &dummy;
    uint8_t head[12];
    if (!ReadAll(src, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0) {
        *error = "not a SoundFont 2 file";
        return nullptr;
    }
    Layout at;
    if (!FindLists(src, std::min<uint64_t>(src.Size(), 8ull + Le32(head + 4)), &at) || !at.pdta.found) {
        *error = "no preset data";
        return nullptr;
    }
    auto font = std::make_shared<SoundFont>();
    if (at.info.found)
        font->name = ReadName(src, at.info);
    Hydra hy;
    if (!ReadHydra(src, at.pdta, &hy, error) || !ReadSampleData(src, at, font.get(), error) ||
        !ReadSampleHeaders(hy.shdr, font.get(), error) || !ReadInstruments(hy, font.get(), error) ||
        !ReadPresets(hy, font.get(), error))
        return nullptr;
    if (font->presets.empty()) {
        *error = "no presets";
        return nullptr;
    }
    return font;
}

}  // namespace velmora::midi
