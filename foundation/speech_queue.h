// Spoken announcements: texts from any thread are queued here and spoken on
// the UI thread, joined into one utterance, through the screen-reader kit.
//
// What the main window must do (shell/main_window.cpp):
//   - WM_CREATE: set gMainWindow first, then call InitSpeechQueue() (after
//     the audio engine and the database, before the hotkeys).
//   - Its window procedure: on MSG_SPEECH_PENDING call SpeakQueued() and
//     return 0. Every queued text posts one such message; most find the
//     queue already drained, which is expected.
//   - WM_DESTROY: call ShutdownSpeechQueue() after the audio engine has been
//     shut down, before PostQuitMessage.
// All three run on the UI thread only.
#pragma once

#include <windows.h>

#include <string>

// Each queued text posts MSG_SPEECH_PENDING (foundation/window_messages.h)
// to gMainWindow.

// Producers: callable from any thread. Each does nothing while the queue is
// off (before InitSpeechQueue, after ShutdownSpeechQueue) or while
// gMainWindow is null. interrupt = true cuts off speech in progress; nearly
// every caller wants that.
void SpeakUtf8String(const std::string& text, bool interrupt);
void SpeakUtf8(const char* text, bool interrupt);
void SpeakWideString(const std::wstring& text, bool interrupt);
void SpeakWide(const wchar_t* text, bool interrupt);

// Turns the queue on. Always true.
bool InitSpeechQueue();
// Drains everything queued so far into one utterance joined by ", ", with
// the interrupt flag of the oldest text; stops speech first when that flag
// is set. The kit is called outside the queue's lock.
void SpeakQueued();
// Silences speech, turns the queue off and drops what is still queued
// without speaking it. Later producers queue nothing. The lock itself stays
// until the process ends, so a producer racing with this never meets a
// deleted lock.
void ShutdownSpeechQueue();
