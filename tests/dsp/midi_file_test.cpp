// Standard MIDI file reading.
#include <gtest/gtest.h>

#include "midi_file.h"
#include "midi_test_files.h"

using namespace velmora::midi;
using namespace midi_test;

TEST(MidiFile, Placeholder) {}
