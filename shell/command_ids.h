// Command ids: one id space for the menu, the accelerators, the tray menu
// and the system-wide hotkey actions. Included by the resource script too,
// so plain #defines only.
#pragma once

#define IDM_EXIT 102
#define IDM_NEXT 204
