// The Podcasts dialog. Filled in later. UI thread.
#pragma once

// The handler of IDM_PODCASTS: the modal podcasts dialog.
void ShowPodcastsDialog();
