// The Bookmarks dialog: the bookmarks of the current file or all of them,
// newest first, to jump to or remove. UI thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/database.h"

// Every bookmark, loaded when the dialog opens; those the filter shows, in
// list order; the playlist entry that was current at the opening ("" when
// none); the open dialog (null while closed). UI thread.
extern std::vector<Bookmark> gAllBookmarks;
extern std::vector<Bookmark> gShownBookmarks;
extern std::wstring gBookmarkCurrentFile;
extern HWND gBookmarksDialog;

// The handler of IDM_BOOKMARKS.
void ShowBookmarks();
// Rebuilds gShownBookmarks and the list from the filter: every bookmark,
// or those of gBookmarkCurrentFile (path compared ignoring case).
void FillBookmarkList(HWND dialog);
// Starts the bookmark's media (the entry of the playlist with its path, or
// a playlist of that path alone) and seeks to its position.
void JumpToBookmark(const Bookmark& bookmark);
