// The Internet Radio dialog. Filled in later. UI thread.
#pragma once

// The handler of IDM_RADIO: the modal radio dialog owned by the main window.
void ShowRadioDialog();
