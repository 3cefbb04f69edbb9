// The pieces behind the kit's two calls. UI thread only, like the kit.
#pragma once

#include <string>

// NVDA: true when its client library is loaded and NVDA answers.
bool NvdaIsRunning();
bool NvdaSpeak(const wchar_t* text, bool interrupt);
void NvdaCancel();
void NvdaRelease();

// JAWS: true when its window exists and its automation object can be had.
bool JawsIsRunning();
bool JawsSpeak(const wchar_t* text, bool interrupt);
void JawsStop();
void JawsRelease();

// One transcript line (without the line end), when VELMORA_SPEECH_LOG is set.
void AppendSpeechTranscript(const std::string& line);
