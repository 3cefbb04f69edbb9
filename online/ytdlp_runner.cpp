#include "online/ytdlp_runner.h"

void TestYouTubePlayback() {}
