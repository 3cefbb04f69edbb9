// Adding and editing radio stations. Filled in later. UI thread.
#pragma once

// The handler of IDM_ADD_TO_FAVORITES.
void AddCurrentStreamToFavorites();
