// libFuzzer target of the MIDI file reader, and of the player on what it
// read: a little from the start, a seek into it and one towards the end.
#include <cstddef>
#include <cstdint>

#include "midi_player.h"
#include "midi_test_files.h"

using namespace velmora::midi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::shared_ptr<const SoundFont> font = [] {
        static const std::string bytes = midi_test::SineFont({{38, -1200}});
        tags::MemoryByteReader src(bytes);
        return ReadSoundFont(src, nullptr);
    }();
    tags::MemoryByteReader src(std::string_view(reinterpret_cast<const char*>(data), size));
    MidiSong song;
    if (!ReadMidiFile(src, &song, nullptr))
        return 0;
    SynthConfig config;
    config.maxVoices = 8;
    config.sinc = size & 1;
    MidiPlayer player;
    player.Open(song, config, {{font, -1, 0}});
    float block[2 * 512];
    for (int i = 0; i < 16 && player.Render(block, 512) > 0; ++i) {
    }
    player.Seek(std::min<int64_t>(player.Length() / 2, 44100));
    player.Render(block, 512);
    // To the end: far away through the chase, else a moment on (an exact
    // seek renders all the way, which a fuzzer has no time for).
    const int64_t far = int64_t(20 * 60) * 44100;
    player.Seek(player.Length() > far ? player.Length()
                                      : std::min<int64_t>(player.Length(), player.Position() + 44100 / 2));
    player.Render(block, 512);
    return 0;
}
