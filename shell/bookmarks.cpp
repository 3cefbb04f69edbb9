#include "shell/bookmarks.h"

void ShowBookmarks() {}
