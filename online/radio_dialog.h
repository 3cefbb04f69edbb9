// The Internet Radio dialog: favourite stations (play, add, edit, remove,
// reorder, copy, import, export) and searches of three station directories
// (play a result, add it, copy its stream). Modal, resizable, every action
// on a key and every outcome spoken. UI thread.
#pragma once

// The handler of IDM_RADIO: the dialog, owned by the main window.
void ShowRadioDialog();
