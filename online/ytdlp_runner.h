// Running the external YouTube downloader. Filled in later. UI thread.
#pragma once

// The handler of IDM_TEST_YOUTUBE: reports whether the downloader runs.
void TestYouTubePlayback();
