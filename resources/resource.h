// Resource ids shared by the .rc files and the code.
#pragma once

#define IDI_MAIN_ICON 99
#define IDR_MAIN_MENU 100
#define IDR_ACCELERATORS 300
