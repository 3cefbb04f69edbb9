// Resource ids of the playlist intake's dialogs.
#pragma once

#define IDD_OPEN_URL 650
#define IDC_OPEN_URL_EDIT 651
