#include "shell/text_view.h"

void ShowTextDialog(const std::wstring&, const std::wstring&) {}
