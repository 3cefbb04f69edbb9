// What the music stretcher sounds like beside Rubber Band's two engines
// (real-time mode, R3 "finer" and R2 "faster"), all fed the same 48 kHz
// signals in 1024-frame blocks: how sharp a click train's attacks stay and
// how much of their level is lost, how intelligible a speech-like sound
// stays, how exact a chord's pitch stays, and how far the band spectrum
// drifts from the ideal stretch. Figures, not times: one pass, printed.
#include "../dsp/phase_vocoder_rubberband_api.h"
#include "../dsp/phase_vocoder_signals.h"
#include "phase_vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using pvoc_test::Signal;
using velmora::dsp::PhaseVocoderStretch;

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 10 * kRate;
constexpr double kPeriod = 0.25, kFirst = 0.3, kClickLevel = 0.5;
const std::vector<double> kPartials = {110.0, 261.63, 392.0, 659.26, 1567.98, 3520.0};

enum Engine { kOurs, kFiner, kFaster, kEngines };
const char* const kEngineName[kEngines] = {"ours", "R3", "R2"};

// Builds a fresh stretcher per call, so no state carries between signals. Our engine is preset for
// one channel at kRate and given the transposition directly. Rubber Band takes a time ratio of 1 /
// speed and a pitch scale of 2^(semitones / 12): speed 1.5 gives a time ratio of about 0.667, and
// +3 semitones gives a pitch scale of about 1.189.
Signal Stretch(Engine engine, const Signal& in, double speed, float semitones)
{
    if (engine == kOurs) {
        PhaseVocoderStretch pv;
        pv.PresetDefault(1, kRate);
        pv.SetTransposeSemitones(semitones, 0);
        return pvoc_test::StretchOurs(pv, in, speed);
    }
    // Both Rubber Band engines run in real-time mode, and only kFiner adds the finer-engine flag;
    // kFaster adds no engine flag at all.
    const int options = kRubberBandRealTime | (engine == kFiner ? kRubberBandEngineFiner : 0);
    RubberBandState rb = rubberband_new(kRate, 1, options, 1.0 / speed, std::exp2(semitones / 12.0));
    // Matches the 1024-frame blocks fed below, so no process call exceeds the size the stretcher
    // was prepared for.
    rubberband_set_max_process_size(rb, 1024);
    Signal out, block(65536);
    for (size_t pos = 0; pos < in.size(); pos += 1024) {
        const float* ip = in.data() + pos;
        const int n = static_cast<int>(std::min<size_t>(1024, in.size() - pos));
        // The final flag is true only for the last block, where pos + n reaches the input's end,
        // so the stretcher's tail is released there; an empty input never enters the loop and
        // gives an empty output.
        rubberband_process(rb, &ip, n, pos + n >= in.size());
        int avail;
        // Drains everything ready after each block, retrieving at most 65536 frames at a time so
        // each piece fits the scratch block.
        while ((avail = rubberband_available(rb)) > 0) {
            float* op = block.data();
            const unsigned got = rubberband_retrieve(rb, &op, std::min(avail, 65536));
            out.insert(out.end(), block.begin(), block.begin() + got);
        }
    }
    rubberband_delete(rb);
    return out;
}

// One engine's figures for one setting; fields left NAN are printed as "-" in the tables.
struct Figures {
    pvoc_test::ClickFigures clicks;
    double speech = NAN, pitchCents = NAN, musicDistance = NAN, drumsDistance = NAN;  // NAN: not measured
};

// Passes -kRate / 10 and kRate / 4, which are -4800 and 12000 frames (-0.1 s and 0.25 s) at 48
// kHz, to FindLag as the bounds of the alignment between y and the ideal.
long Lag(const Signal& ideal, const Signal& y) { return pvoc_test::FindLag(ideal, y, kRate, -kRate / 10, kRate / 4); }

Figures Measure(Engine engine, double speed, float semitones)
{
    // The output is 1 / speed times as long as the input: speed 1.5 gives a scale of about 0.667
    // and, with truncation, 320000 of the 480000 frames.
    const double scale = 1.0 / speed;
    const int outFrames = static_cast<int>(kFrames * scale);
    Figures f;

    Signal clicks(kFrames), ideal(outFrames);
    pvoc_test::AddClicks(clicks, kRate, kPeriod, kFirst, 1.0, kClickLevel);
    // The ideal holds the same clicks as the input, but with scale applied to their timing and in
    // an outFrames-long buffer.
    pvoc_test::AddClicks(ideal, kRate, kPeriod, kFirst, scale, kClickLevel);
    const Signal inputEnvelope = pvoc_test::Envelope(clicks, kRate);
    // The input envelope's peak is the reference that MeasureClicks compares the output's click
    // peaks against.
    const double inputPeak = *std::max_element(inputEnvelope.begin(), inputEnvelope.end());
    const auto onsets = pvoc_test::ClickOnsets(outFrames, kRate, kPeriod, kFirst, scale);
    Signal y = Stretch(engine, clicks, speed, semitones);
    // The clicks' lag serves the train over a chord too: a steady chord matches at any lag.
    const long clicksLag = Lag(ideal, y);
    f.clicks = pvoc_test::MeasureClicks(y, onsets, clicksLag, kRate, inputPeak);

    // For example, 3 semitones gives a factor of about 1.189, and -2 gives about 0.891.
    const double factor = std::exp2(semitones / 12.0);
    y = Stretch(engine, pvoc_test::Chord(kPartials, kFrames, kRate, 0.1), speed, semitones);
    f.pitchCents = pvoc_test::PitchErrorCents(y, kPartials, factor, kRate);
    // A transposed setting measures only pitch and the steady chord's spectrum and then returns,
    // so its speech and drums figures stay NAN.
    if (semitones != 0) {
        // Transposed, the spectral figure is the steady chord's against the moved chord.
        std::vector<double> moved;
        for (double p : kPartials)
            moved.push_back(p * factor);
        const Signal chordIdeal = pvoc_test::Chord(moved, outFrames, kRate, 0.1);
        f.musicDistance = pvoc_test::SpectralDistance(chordIdeal, y, Lag(chordIdeal, y), kRate);
        return f;
    }

    // The drums signal is a quiet chord at level 0.02 under the click train; it reuses clicksLag
    // because, as noted above, the chord matches at any lag.
    Signal drums = pvoc_test::Chord(kPartials, kFrames, kRate, 0.02);
    Signal drumsIdeal = pvoc_test::Chord(kPartials, outFrames, kRate, 0.02);
    pvoc_test::AddClicks(drums, kRate, kPeriod, kFirst, 1.0, kClickLevel);
    pvoc_test::AddClicks(drumsIdeal, kRate, kPeriod, kFirst, scale, kClickLevel);
    y = Stretch(engine, drums, speed, semitones);
    f.drumsDistance = pvoc_test::SpectralDistance(drumsIdeal, y, clicksLag, kRate);

    // The speech and music ideals are built directly at the output length with scale, not produced
    // by any stretcher.
    const Signal speechIdeal = pvoc_test::Speech(outFrames, kRate, scale);
    y = Stretch(engine, pvoc_test::Speech(kFrames, kRate, 1.0), speed, semitones);
    f.speech = pvoc_test::SpeechIndex(speechIdeal, y, Lag(speechIdeal, y), kRate);

    const Signal musicIdeal = pvoc_test::Music(outFrames, kRate, scale);
    y = Stretch(engine, pvoc_test::Music(kFrames, kRate, 1.0), speed, semitones);
    f.musicDistance = pvoc_test::SpectralDistance(musicIdeal, y, Lag(musicIdeal, y), kRate);
    return f;
}

}  // namespace

// Runs every setting on every engine, then prints two tables from the stored figures.
int main()
{
    struct Setting {
        double timeRatio;
        float semitones;
    };
    // The time ratio is the output length over the input's; Measure is given its inverse as a
    // speed, so 0.5 means speed 2 and output half as long.
    const std::vector<Setting> settings = {{0.5, 0},  {2.0 / 3, 0}, {0.75, 0}, {1.0, 0},
                                           {1.25, 0}, {1.5, 0},     {1.0, 3},  {1.5, -2}};
    // Indexed as all[setting][engine], in the order of settings and of the Engine enum.
    std::vector<std::vector<Figures>> all;
    for (const auto& s : settings) {
        all.emplace_back();
        for (int e = 0; e < kEngines; ++e)
            all.back().push_back(Measure(Engine(e), 1.0 / s.timeRatio, s.semitones));
    }
    {
        // Measures the unstretched input at lag 0, so the header shows the width a perfect
        // stretcher would keep.
        Signal clicks(kFrames);
        pvoc_test::AddClicks(clicks, kRate, kPeriod, kFirst, 1.0, kClickLevel);
        const auto onsets = pvoc_test::ClickOnsets(kFrames, kRate, kPeriod, kFirst, 1.0);
        const Signal e = pvoc_test::Envelope(clicks, kRate);
        const auto input = pvoc_test::MeasureClicks(clicks, onsets, 0, kRate, *std::max_element(e.begin(), e.end()));
        std::printf(
            "Click train, a click about every %.0f ms, 48 kHz: input clicks %.2f ms wide at -10 dB, %.2f ms at "
            "-20 dB\n",
            kPeriod * 1000, input.width10, input.width20);
    }
    // One group of columns: a figure of each engine.
    auto group = [&](size_t i, const char* format, auto figure) {
        std::printf(" |");
        for (int e = 0; e < kEngines; ++e) {
            // A NAN figure is printed as a dash padded to the same seven characters as a number.
            const double v = figure(all[i][e]);
            if (std::isnan(v))
                std::printf(" %7s", "-");
            else
                std::printf(format, v);
        }
    };
    // Prints one title per group over each group's engine columns, then a row with "time", "semi"
    // and each engine's name under every group.
    auto heading = [](const char* const* groups, int count) {
        std::printf("%12s", "");
        for (int g = 0; g < count; ++g)
            std::printf(" | %23s", groups[g]);
        std::printf("\n%6s %5s", "time", "semi");
        for (int g = 0; g < count; ++g) {
            std::printf(" |");
            for (int e = 0; e < kEngines; ++e)
                std::printf(" %7s", kEngineName[e]);
        }
        std::printf("\n");
    };
    std::printf(
        "width: time within 10 (20) dB of each click's peak, mean over the clicks, ms; widest: the widest\n"
        "click at -10 dB; lost: the clicks' peak level against the input's, dB (below 0: lost)\n");
    // Its four titles match the four group calls in each row below; soundGroups does the same for
    // the second table.
    const char* const clickGroups[] = {"width at -10 dB", "widest at -10 dB", "width at -20 dB", "lost"};
    heading(clickGroups, 4);
    for (size_t i = 0; i < settings.size(); ++i) {
        std::printf("%6.3f %5.0f", settings[i].timeRatio, settings[i].semitones);
        group(i, " %7.2f", [](const Figures& f) { return f.clicks.width10; });
        group(i, " %7.2f", [](const Figures& f) { return f.clicks.widest10; });
        group(i, " %7.2f", [](const Figures& f) { return f.clicks.width20; });
        group(i, " %7.2f", [](const Figures& f) { return f.clicks.peakDb; });
        std::printf("\n");
    }
    std::printf(
        "\nspeech: intelligibility index (band-envelope correlation with the ideal stretch, 1 = equal);\n"
        "pitch: worst partial of a six-note chord, cents; spectral: band-level distance to the ideal, dB, of\n"
        "a chord with vibrato over noise (transposed: the steady chord) and of the click train over a chord\n");
    const char* const soundGroups[] = {"speech", "pitch (cents)", "spectral: music", "spectral: drums"};
    heading(soundGroups, 4);
    for (size_t i = 0; i < settings.size(); ++i) {
        std::printf("%6.3f %5.0f", settings[i].timeRatio, settings[i].semitones);
        group(i, " %7.3f", [](const Figures& f) { return f.speech; });
        group(i, " %7.3f", [](const Figures& f) { return f.pitchCents; });
        group(i, " %7.2f", [](const Figures& f) { return f.musicDistance; });
        group(i, " %7.2f", [](const Figures& f) { return f.drumsDistance; });
        std::printf("\n");
    }
    return 0;
}
