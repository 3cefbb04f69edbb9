// The Podcasts dialog: subscriptions and their episodes with descriptions,
// playing episodes with their chapters, subscribing by URL, from an OPML
// file or from the directory's search, exporting the subscriptions, and
// starting episode downloads. Modal; UI thread only. Network waits run on a
// worker while the dialog keeps painting (foundation/responsive_wait.h).
#pragma once

#include <windows.h>

#include <string>

// Shows a text under a caption (the shell's text view); the dialog explains
// a feed that would not load with it.
using ReportViewer = void (*)(const std::wstring& caption, const std::wstring& text);

// The handler of IDM_PODCASTS: runs the dialog, owned by the main window,
// and returns when it is closed.
void ShowPodcastsDialog(ReportViewer showReport);

INT_PTR CALLBACK PodcastsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the controls of page 0 (Subscriptions) or 1 (Search) and hides the
// other page's.
void ShowPodcastsTab(HWND dialog, int page);
// gPodcastSubscriptions from the database, and the subscriptions list
// refilled in that order.
void RefreshSubscriptionList(HWND dialog);
// Loads the feed into gPodcastEpisodes and the episodes list; a feed that
// will not load is explained in the text view.
void LoadPodcastEpisodes(HWND dialog, const std::wstring& feedUrl);
// Posts MSG_PODCAST_EPISODE_SELECTED to the list's parent when the caret
// moved since last reported.
void TrackEpisodeCaret(HWND list);

// The commands behind the dialog's file dialogs, for a chosen path: the
// feeds of an OPML file subscribed, and the subscriptions written to one.
// Each speaks its result.
void ImportOpmlFeeds(HWND dialog, const std::wstring& path);
void ExportSubscriptions(const std::wstring& path);
