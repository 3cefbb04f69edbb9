// libFuzzer target of the SoundFont reader, and of the synthesiser playing
// every key range of the first presets of what loaded.
#include <cstddef>
#include <cstdint>

#include "synth.h"

using namespace velmora::midi;

// Loads the fuzzer's bytes with ReadSoundFont and, when a font comes back, plays up to its first
// six presets through a 24-voice Synth, with config.sinc taken from the size's low bit so both
// settings run. Each preset is chosen on channel 9 if its bank is 128, else channel 0. Seven keys
// across 0–127 are then struck and bent fully up, six blocks are rendered, and after the keys are
// released three more follow.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tags::MemoryByteReader src(std::string_view(reinterpret_cast<const char*>(data), size));
    auto font = ReadSoundFont(src, nullptr);
    if (!font)
        return 0;
    Synth synth;
    SynthConfig config;
    config.maxVoices = 24;
    config.sinc = size & 1;
    synth.Configure(config);
    synth.SetFonts({{font, -1, 0}});
    float out[2 * kBlockFrames];
    for (size_t p = 0; p < std::min<size_t>(font->presets.size(), 6); ++p) {
        const Preset& preset = font->presets[p];
        const int ch = preset.bank == 128 ? 9 : 0;
        synth.Message(uint8_t(0xB0 | ch), 0, uint8_t(preset.bank & 0x7F));
        synth.Message(uint8_t(0xC0 | ch), uint8_t(preset.program & 0x7F), 0);
        for (int key : {0, 21, 48, 60, 72, 96, 127})
            synth.Message(uint8_t(0x90 | ch), uint8_t(key), uint8_t(1 + key));
        synth.Message(uint8_t(0xE0 | ch), 0x7F, 0x7F);
        for (int b = 0; b < 6; ++b)
            synth.RenderBlock(out);
        for (int key : {0, 21, 48, 60, 72, 96, 127})
            synth.Message(uint8_t(0x80 | ch), uint8_t(key), 0);
        for (int b = 0; b < 3; ++b)
            synth.RenderBlock(out);
    }
    return 0;
}
