// The Jump to Time dialog. Filled in later. UI thread.
#pragma once

// The handler of IDM_JUMP_TO_TIME.
void ShowJumpToTime();
