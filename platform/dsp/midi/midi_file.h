// Standard MIDI files (formats 0, 1 and 2, also wrapped in a RIFF "RMID"
// form) read into one time-ordered list of channel events with their times
// in seconds, through the file's tempo map. Karaoke texts and names are kept
// for the title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"

namespace velmora::midi {

struct MidiEvent {
    double seconds = 0;  // from the start of the song
    uint8_t status = 0;  // channel message 0x80..0xEF
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

struct MidiText {
    double seconds = 0;
    std::string text;  // UTF-8
};

struct MidiSong {
    int format = 0;
    int tracks = 0;          // tracks read
    bool truncated = false;  // a track was cut short; it plays up to its end
    std::vector<MidiEvent> events;
    // Time of the last event or end-of-track mark of any track.
    double endSeconds = 0;
    // The name to show: a karaoke title, the RIFF INFO name, the first
    // track's name, else its first text; empty when the file has none.
    std::string title;
    std::vector<MidiText> lyrics;  // lyric events and karaoke texts
};

// Reads the whole file. False with a short reason when it is not a MIDI
// file or holds no track at all; a file damaged after its header still
// gives what could be read (truncated set). Any thread.
bool ReadMidiFile(ByteSource& source, MidiSong* song, std::string* error);

// True when the first bytes name a MIDI file ("MThd", or RIFF "RMID").
bool LooksLikeMidi(const uint8_t* head, size_t n);

}  // namespace velmora::midi
