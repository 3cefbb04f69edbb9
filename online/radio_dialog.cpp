#include "online/radio_dialog.h"

void ShowRadioDialog() {}
