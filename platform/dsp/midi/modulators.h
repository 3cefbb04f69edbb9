// Modulators of a voice: the default set, the merged zone lists, and the
// value of one source from the channel's controllers.
#pragma once

#include <cstdint>

#include "voice.h"

namespace velmora::midi {

// v.mods becomes the defaults overlaid with the instrument zones' lists
// (the zone's own over the global zone's), then the preset zones' lists
// added after them.
void MergeModulators(Voice& v, const Zone& iglobal, const Zone& izone, const Zone& pglobal, const Zone& pzone);

// The value of a modulator source word: -1..1 (bipolar) or 0..1, with its
// curve and direction applied; 1 for "no controller".
float ModSourceValue(uint16_t source, const ChannelState& ch, const Voice& v);

}  // namespace velmora::midi
