// System-wide hotkeys.
#pragma once

void LoadHotkeys();
