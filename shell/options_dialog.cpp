#include "shell/options_dialog.h"

void ShowOptionsDialog() {}
