#include "online/station_editor.h"

void AddCurrentStreamToFavorites() {}
