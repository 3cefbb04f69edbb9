// The Options dialog. Filled in later. UI thread.
#pragma once

// The handler of IDM_OPTIONS: the modal Options dialog.
void ShowOptionsDialog();
