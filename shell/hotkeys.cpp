#include "shell/hotkeys.h"

void LoadHotkeys() {}
