// The Bookmarks dialog. Filled in later. UI thread.
#pragma once

// The handler of IDM_BOOKMARKS.
void ShowBookmarks();
