// MIDI and SoundFont files written by the tests themselves: a standard MIDI
// file builder, and a SoundFont builder with a sine font whose pitch is
// exact (22 cycles in a 2205-word loop: 440 Hz at 44.1 kHz on key 69).
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace midi_test {

inline void Be16(std::string& s, uint32_t v)
{
    s += char(v >> 8);
    s += char(v);
}
inline void Be32(std::string& s, uint32_t v)
{
    Be16(s, v >> 16);
    Be16(s, v & 0xFFFF);
}
inline void Le16(std::string& s, uint32_t v)
{
    s += char(v);
    s += char(v >> 8);
}
inline void Le32(std::string& s, uint32_t v)
{
    Le16(s, v & 0xFFFF);
    Le16(s, v >> 16);
}

// One track: events added with their delta ticks.
class Track {
public:
    Track& Delta(uint32_t ticks)
    {
        uint8_t bytes[5];
        int n = 0;
        bytes[n++] = ticks & 0x7F;
        while ((ticks >>= 7))
            bytes[n++] = uint8_t(0x80 | (ticks & 0x7F));
        while (n)
            data_ += char(bytes[--n]);
        return *this;
    }
    Track& Raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            data_ += char(b);
        return *this;
    }
    Track& On(uint32_t delta, int ch, int key, int vel) { return Delta(delta).Raw({0x90 | ch, key, vel}); }
    Track& Off(uint32_t delta, int ch, int key) { return Delta(delta).Raw({0x80 | ch, key, 0}); }
    Track& Cc(uint32_t delta, int ch, int cc, int value) { return Delta(delta).Raw({0xB0 | ch, cc, value}); }
    Track& Program(uint32_t delta, int ch, int program) { return Delta(delta).Raw({0xC0 | ch, program}); }
    Track& Bend(uint32_t delta, int ch, int value) { return Delta(delta).Raw({0xE0 | ch, value & 0x7F, value >> 7}); }
    Track& Tempo(uint32_t delta, uint32_t microsPerQuarter)
    {
        return Delta(delta).Raw({0xFF, 0x51, 3, int(microsPerQuarter >> 16), int((microsPerQuarter >> 8) & 0xFF),
                                 int(microsPerQuarter & 0xFF)});
    }
    Track& Meta(uint32_t delta, int type, const std::string& text)
    {
        Delta(delta).Raw({0xFF, type});
        Delta(uint32_t(text.size()));
        data_ += text;
        return *this;
    }
    Track& SysEx(uint32_t delta, const std::string& body)
    {
        Delta(delta).Raw({0xF0});
        Delta(uint32_t(body.size()));
        data_ += body;
        return *this;
    }
    // Sets the bend range in semitones through registered parameter 0.
    Track& BendRange(uint32_t delta, int ch, int semitones)
    {
        return Cc(delta, ch, 101, 0).Cc(0, ch, 100, 0).Cc(0, ch, 6, semitones).Cc(0, ch, 38, 0);
    }
    Track& End(uint32_t delta = 0) { return Delta(delta).Raw({0xFF, 0x2F, 0}); }
    const std::string& bytes() const { return data_; }

private:
    std::string data_;
};

inline std::string Smf(int format, int division, const std::vector<Track>& tracks)
{
    std::string s = "MThd";
    Be32(s, 6);
    Be16(s, uint32_t(format));
    Be16(s, uint32_t(tracks.size()));
    Be16(s, uint32_t(division));
    for (const Track& t : tracks) {
        s += "MTrk";
        Be32(s, uint32_t(t.bytes().size()));
        s += t.bytes();
    }
    return s;
}

inline std::string Chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    Le32(s, uint32_t(body.size()));
    s += body;
    if (body.size() & 1)
        s += '\0';
    return s;
}

inline std::string Rmid(const std::string& smf, const std::string& name = "")
{
    std::string body = "RMID" + Chunk("data", smf);
    if (!name.empty())
        body += Chunk("LIST", "INFO" + Chunk("INAM", name + '\0'));
    return Chunk("RIFF", body);
}

// ---- SoundFont builder ----
using Gens = std::vector<std::pair<int, int>>;  // generator, amount (ranges as lo | hi << 8)

struct FontSample {
    std::vector<int16_t> words;
    std::vector<uint8_t> low;  // low bytes of 24-bit words (sm24); empty: 16-bit
    uint32_t rate = 44100;
    int root = 69;
    int correction = 0;
    uint32_t loopStart = 0, loopEnd = 0;  // within words
    int type = 1;
};

struct FontZone {
    Gens gens;                           // without the terminal generator
    std::vector<std::vector<int>> mods;  // {src, dest, amount, amtSrc, transform}
    int target = -1;                     // -1: a global zone
};

struct FontInstrument {
    std::string name;
    std::vector<FontZone> zones;
};

struct FontPreset {
    std::string name;
    int program = 0, bank = 0;
    std::vector<FontZone> zones;
};

struct FontPlan {
    std::vector<FontSample> samples;
    std::vector<FontInstrument> instruments;
    std::vector<FontPreset> presets;
};

inline std::string Name20(const std::string& n)
{
    std::string s = n.substr(0, 19);
    s.resize(20, '\0');
    return s;
}

inline std::string BuildSf2(const FontPlan& f)
{
    std::string smpl, sm24, shdr;
    bool wide = false;
    for (size_t i = 0; i < f.samples.size(); ++i) {
        const FontSample& s = f.samples[i];
        const uint32_t start = uint32_t(smpl.size() / 2);
        for (size_t w = 0; w < s.words.size(); ++w) {
            Le16(smpl, uint16_t(s.words[w]));
            sm24 += char(w < s.low.size() ? s.low[w] : 0);
        }
        wide = wide || !s.low.empty();
        for (int k = 0; k < 46; ++k)
            Le16(smpl, 0);
        sm24.append(46, '\0');
        shdr += Name20("sample" + std::to_string(i));
        Le32(shdr, start);
        Le32(shdr, start + uint32_t(s.words.size()));
        Le32(shdr, start + s.loopStart);
        Le32(shdr, start + s.loopEnd);
        Le32(shdr, s.rate);
        shdr += char(s.root);
        shdr += char(s.correction);
        Le16(shdr, 0);
        Le16(shdr, uint32_t(s.type));
    }
    shdr += Name20("EOS");
    shdr.append(26, '\0');

    auto zones = [](const std::vector<FontZone>& list, int terminal, std::string& bag, std::string& gen,
                    std::string& mod, size_t& gi, size_t& mi) {
        for (const FontZone& z : list) {
            Le16(bag, uint32_t(gi));
            Le16(bag, uint32_t(mi));
            auto put = [&](int g, int amount) {
                Le16(gen, uint32_t(g));
                Le16(gen, uint16_t(amount));
                ++gi;
            };
            // Key and velocity ranges come first.
            for (auto [g, a] : z.gens)
                if (g == 43)
                    put(g, a);
            for (auto [g, a] : z.gens)
                if (g == 44)
                    put(g, a);
            for (auto [g, a] : z.gens)
                if (g != 43 && g != 44)
                    put(g, a);
            if (z.target >= 0)
                put(terminal, z.target);
            for (const auto& m : z.mods) {
                Le16(mod, uint32_t(m[0]));
                Le16(mod, uint32_t(m[1]));
                Le16(mod, uint16_t(m[2]));
                Le16(mod, uint32_t(m[3]));
                Le16(mod, uint32_t(m[4]));
                ++mi;
            }
        }
    };
    std::string inst, ibag, igen, imod, phdr, pbag, pgen, pmod;
    size_t gi = 0, mi = 0, bi = 0;
    for (const FontInstrument& in : f.instruments) {
        inst += Name20(in.name);
        Le16(inst, uint32_t(bi));
        zones(in.zones, 53, ibag, igen, imod, gi, mi);
        bi += in.zones.size();
    }
    inst += Name20("EOI");
    Le16(inst, uint32_t(bi));
    Le16(ibag, uint32_t(gi));
    Le16(ibag, uint32_t(mi));
    igen.append(4, '\0');
    imod.append(10, '\0');
    gi = mi = bi = 0;
    for (const FontPreset& p : f.presets) {
        phdr += Name20(p.name);
        Le16(phdr, uint32_t(p.program));
        Le16(phdr, uint32_t(p.bank));
        Le16(phdr, uint32_t(bi));
        phdr.append(12, '\0');
        zones(p.zones, 41, pbag, pgen, pmod, gi, mi);
        bi += p.zones.size();
    }
    phdr += Name20("EOP");
    Le16(phdr, 0);
    Le16(phdr, 0);
    Le16(phdr, uint32_t(bi));
    phdr.append(12, '\0');
    Le16(pbag, uint32_t(gi));
    Le16(pbag, uint32_t(mi));
    pgen.append(4, '\0');
    pmod.append(10, '\0');

    std::string ifil;
    Le16(ifil, 2);
    Le16(ifil, 1);
    std::string info = "INFO" + Chunk("ifil", ifil) + Chunk("INAM", std::string("Test font") + '\0');
    std::string sdta = "sdta" + Chunk("smpl", smpl) + (wide ? Chunk("sm24", sm24) : std::string());
    std::string pdta = "pdta" + Chunk("phdr", phdr) + Chunk("pbag", pbag) + Chunk("pmod", pmod) + Chunk("pgen", pgen) +
                       Chunk("inst", inst) + Chunk("ibag", ibag) + Chunk("imod", imod) + Chunk("igen", igen) +
                       Chunk("shdr", shdr);
    return Chunk("RIFF", "sfbk" + Chunk("LIST", info) + Chunk("LIST", sdta) + Chunk("LIST", pdta));
}

constexpr int kSineLoop = 2205;  // 22 cycles: 440 Hz at 44.1 kHz

// Looped sines of so many cycles in kSineLoop words (each of 20 Hz at 44.1
// kHz on key 69), with their amplitudes (1 is full scale).
inline FontSample ToneSample(std::initializer_list<std::pair<int, double>> cyclesAndAmplitudes)
{
    FontSample s;
    s.words.resize(kSineLoop * 3);
    for (size_t i = 0; i < s.words.size(); ++i) {
        double sum = 0;
        for (auto [cycles, amplitude] : cyclesAndAmplitudes)
            sum += amplitude * 32767 * std::sin(2 * 3.14159265358979323846 * cycles * double(i) / kSineLoop);
        s.words[i] = int16_t(std::lrint(sum));
    }
    s.loopStart = kSineLoop;
    s.loopEnd = 2 * kSineLoop;
    return s;
}

// A looped sine at 440 Hz on key 69, at half of full scale.
inline FontSample SineSample(double amplitude = 0.5) { return ToneSample({{22, amplitude}}); }

// A bright one: 1 kHz and 16 kHz, a quarter of full scale each.
inline FontSample BrightSample() { return ToneSample({{50, 0.25}, {800, 0.25}}); }

// A font of one looped sine preset (program 0, bank 0) with these
// instrument-zone generators; sample mode 1 (looped) unless they say.
inline FontPlan SineFontPlan(const Gens& zoneGens = {})
{
    FontPlan f;
    f.samples.push_back(SineSample());
    FontZone z;
    z.gens = zoneGens;
    bool modes = false;
    for (auto [g, a] : zoneGens)
        modes = modes || g == 54;
    if (!modes)
        z.gens.push_back({54, 1});
    z.target = 0;
    f.instruments.push_back({"sine", {z}});
    FontZone pz;
    pz.target = 0;
    f.presets.push_back({"Sine", 0, 0, {pz}});
    return f;
}

// A low-pass swept down at the note-on: from four octaves above 262 Hz to it
// in a quarter of a second (modulation envelope at once at the top, then a
// decay to nothing), over a 400 Hz sine.
inline FontPlan SweptFilterPlan()
{
    FontPlan f = SineFontPlan({{8, 6000}, {11, 4800}, {26, -12000}, {28, -2400}, {29, 1000}});
    f.samples[0] = ToneSample({{20, 0.5}});
    return f;
}

inline std::string SineFont(const Gens& zoneGens = {}) { return BuildSf2(SineFontPlan(zoneGens)); }

}  // namespace midi_test
