// A SoundFont 2 bank in memory: sample data, sample headers, instruments and
// presets with their zones, generators and modulators, as read and checked
// by ReadSoundFont. Immutable once read, so one font is shared by every
// synthesiser that plays it, on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "byte_source.h"

namespace velmora::midi {

// Generator numbers of the SoundFont 2 format.
enum Gen : int {
    kGenStartAddrsOffset = 0,
    kGenEndAddrsOffset = 1,
    kGenStartloopAddrsOffset = 2,
    kGenEndloopAddrsOffset = 3,
    kGenStartAddrsCoarseOffset = 4,
    kGenModLfoToPitch = 5,
    kGenVibLfoToPitch = 6,
    kGenModEnvToPitch = 7,
    kGenInitialFilterFc = 8,
    kGenInitialFilterQ = 9,
    kGenModLfoToFilterFc = 10,
    kGenModEnvToFilterFc = 11,
    kGenEndAddrsCoarseOffset = 12,
    kGenModLfoToVolume = 13,
    kGenChorusEffectsSend = 15,
    kGenReverbEffectsSend = 16,
    kGenPan = 17,
    kGenDelayModLfo = 21,
    kGenFreqModLfo = 22,
    kGenDelayVibLfo = 23,
    kGenFreqVibLfo = 24,
    kGenDelayModEnv = 25,
    kGenAttackModEnv = 26,
    kGenHoldModEnv = 27,
    kGenDecayModEnv = 28,
    kGenSustainModEnv = 29,
    kGenReleaseModEnv = 30,
    kGenKeynumToModEnvHold = 31,
    kGenKeynumToModEnvDecay = 32,
    kGenDelayVolEnv = 33,
    kGenAttackVolEnv = 34,
    kGenHoldVolEnv = 35,
    kGenDecayVolEnv = 36,
    kGenSustainVolEnv = 37,
    kGenReleaseVolEnv = 38,
    kGenKeynumToVolEnvHold = 39,
    kGenKeynumToVolEnvDecay = 40,
    kGenInstrument = 41,
    kGenKeyRange = 43,
    kGenVelRange = 44,
    kGenStartloopAddrsCoarseOffset = 45,
    kGenKeynum = 46,
    kGenVelocity = 47,
    kGenInitialAttenuation = 48,
    kGenEndloopAddrsCoarseOffset = 50,
    kGenCoarseTune = 51,
    kGenFineTune = 52,
    kGenSampleId = 53,
    kGenSampleModes = 54,
    kGenScaleTuning = 56,
    kGenExclusiveClass = 57,
    kGenOverridingRootKey = 58,
    // One past the last real generator; also the "initial pitch" destination
    // the default pitch-wheel modulator writes to (in cents).
    kGenPitch = 59,
    kGenCount = 60,
};

// Value of a generator when no zone sets it.
int16_t GeneratorDefault(int gen);
// True for the generators a preset zone may offset (all but the sample
// addresses, key/velocity overrides, sample modes, exclusive class, root key
// and the terminal ones).
bool PresetMayOffset(int gen);

// One modulator record (sfModSrcOper, sfModDestOper, modAmount,
// sfModAmtSrcOper, sfModTransOper).
struct Modulator {
    uint16_t source = 0;
    uint16_t dest = 0;
    int16_t amount = 0;
    uint16_t amountSource = 0;
    uint16_t transform = 0;
    // Same identity (everything but the amount).
    bool SameAs(const Modulator& o) const
    {
        return source == o.source && dest == o.dest && amountSource == o.amountSource && transform == o.transform;
    }
};

// Generators set in one zone: values and which of them are set.
struct GeneratorSet {
    int16_t value[kGenCount] = {};
    uint64_t set = 0;
    bool Has(int gen) const { return (set >> gen) & 1u; }
    void Set(int gen, int16_t v)
    {
        value[gen] = v;
        set |= uint64_t(1) << gen;
    }
};

struct Zone {
    GeneratorSet gens;
    std::vector<Modulator> mods;
    uint8_t keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    // Instrument index (preset zones) or sample index (instrument zones).
    int target = -1;
    bool Covers(int key, int vel) const { return key >= keyLo && key <= keyHi && vel >= velLo && vel <= velHi; }
};

struct Instrument {
    std::string name;
    Zone global;  // empty when the instrument has no global zone
    std::vector<Zone> zones;
};

struct Preset {
    std::string name;
    int program = 0;
    int bank = 0;
    Zone global;
    std::vector<Zone> zones;
};

enum SampleType : uint16_t {
    kSampleMono = 1,
    kSampleRight = 2,
    kSampleLeft = 4,
    kSampleLinked = 8,
    kSampleRom = 0x8000,
};

struct SampleHeader {
    std::string name;
    // Indices into the font's sample data: [start, end) is the sample,
    // [loopStart, loopEnd) its loop.
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    uint32_t rate = 44100;
    uint8_t originalPitch = 60;
    int8_t pitchCorrection = 0;  // cents
    uint16_t type = kSampleMono;
};

struct SoundFont {
    std::string name;
    // 16-bit sample words, and their 8 low bits when the font has 24-bit data.
    std::vector<int16_t> samples;
    std::vector<uint8_t> samples24;
    std::vector<SampleHeader> sampleHeaders;
    std::vector<Instrument> instruments;
    std::vector<Preset> presets;

    // The preset of (bank, program), or null.
    const Preset* Find(int bank, int program) const;
};

// Reads and checks a whole SoundFont 2 file. A file that is not one, is
// truncated or refers to data it does not hold gives null and a short
// reason in *error. Never reads past the source's size; any thread.
std::shared_ptr<const SoundFont> ReadSoundFont(ByteSource& source, std::string* error);

}  // namespace velmora::midi
