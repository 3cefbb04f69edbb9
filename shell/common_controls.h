// Registration of the common-control window classes.
#pragma once

// Registers every common-control class the program's windows and dialog
// templates use: the status bar, progress bars, tabs, hot-key controls,
// date and time pickers, list views and up-down buttons. Called once when
// the main window is created, before any of them is made. Returns false
// when the system refused.
bool InitCommonControlClasses();
