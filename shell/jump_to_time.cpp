#include "shell/jump_to_time.h"

void ShowJumpToTime() {}
