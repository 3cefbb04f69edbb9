// Resource ids of the effect preset dialog.
#pragma once

#define IDD_SAVE_PRESET 915
#define IDC_PRESET_NAME 916
