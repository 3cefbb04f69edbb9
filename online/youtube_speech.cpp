/*
 * Translates a key and speaks it with interrupt; the count form casts to int for "%d" and cuts
 * longer text to the 64-byte buffer.
 */
#include "online/youtube_speech.h"

#include <cstdio>

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"

void SayYouTube(const char* key) { SpeakUtf8String(TranslateToUtf8(key), true); }

void SayYouTubeCount(const char* format, size_t count)
{
    char text[64];
    snprintf(text, sizeof text, TranslateToUtf8(format).c_str(), static_cast<int>(count));
    SpeakUtf8String(text, true);
}
