// Whether the engine takes the path it needs under Wine: the output looks
// at the device every few milliseconds on a sleep, with a long device
// buffer, instead of waiting for the device's event with a short one (the
// path real Windows takes). True under Wine unless VELMORA_WINDOWS_PATH was
// set to 1 when the engine first opened an output (tests run the Windows
// path so); always false on Windows, where the variable changes nothing.
// Decided once per process. Any thread.
#pragma once

namespace velmora::audio {

bool TakesWinePath();

}  // namespace velmora::audio
