#include "online/update_check.h"

void StartAutoUpdateCheck() {}
void StartUpdateCheck(HWND, bool) {}
