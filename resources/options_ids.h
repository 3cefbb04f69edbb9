// Ids of the Options dialog. The page controls keep their fixed numbers in
// resources/options.rc; ids of our own lie in 7000-7999.
#pragma once

#define IDD_OPTIONS 500
#define IDC_OPTIONS_TAB 501
#define IDC_OPTIONS_HOTKEYS_LABEL 7000
