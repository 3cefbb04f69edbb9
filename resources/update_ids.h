// The update progress dialog.
#pragma once

#define IDD_UPDATE_PROGRESS 995
#define IDC_UPDATE_PROGRESS_BAR 996
#define IDC_UPDATE_PROGRESS_LABEL 997
