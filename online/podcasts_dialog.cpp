/*
 * Defines ShowPodcastsDialog, the IDM_PODCASTS handler declared in the header.
 */
#include "online/podcasts_dialog.h"

void ShowPodcastsDialog() {}
