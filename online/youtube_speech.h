// What the YouTube features say: translated texts queued with interrupt.
// Any thread.
#pragma once

#include <cstddef>

// The translated text of the key.
void SayYouTube(const char* key);
// A translated "%d" text filled with the count, at most 63 bytes.
void SayYouTubeCount(const char* format, size_t count);
