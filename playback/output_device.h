// Output devices by name: finding the saved device at start-up. UI thread.
#pragma once

#include <string>

// The number of the first enabled engine device (counting from 1 while the
// engine describes one) whose name, converted from the ANSI code page,
// equals `name` exactly (case matters); -1 for an empty name or no match.
int FindDeviceByName(const std::wstring& name);
