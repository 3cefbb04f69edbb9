// Between the engine's MIDI files: the SoundFont registry and the MIDI
// stream source.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_library.h"
#include "synth.h"

namespace velmora::audio {

// The default fonts of new MIDI streams. Any thread.
std::vector<midi::FontSlot> DefaultMidiFonts();
// The fonts of an array of BASS_MIDI_FONT; false (BASS_ERROR_HANDLE set)
// when one of its handles is not a loaded font. Any thread.
bool ResolveMidiFonts(const BASS_MIDI_FONT* fonts, DWORD count, std::vector<midi::FontSlot>* out);
void SetDefaultMidiFonts(std::vector<midi::FontSlot> fonts);

}  // namespace velmora::audio
