#include "online/ytdlp_update.h"

void StartYtdlpSelfUpdate() {}
