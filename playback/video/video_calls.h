// One call on the player instance each: a command, a property set or read.
// Every one does nothing (and reads or returns failure) without an
// instance. UI thread: the event thread only waits for events.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// The command name first, then its arguments (UTF-8). The library's result:
// 0 on success, negative on failure; -1 without an instance.
int SendVideoCommand(std::initializer_list<const char*> arguments);
void SetVideoFlag(const char* name, bool value);
void SetVideoDouble(const char* name, double value);
void SetVideoText(const char* name, const char* value);
// False when the property is unavailable. The library's copy of a text is
// released before returning.
bool ReadVideoText(const char* name, std::string* value);
bool ReadVideoInt64(const char* name, int64_t* value);
