// The YouTube downloader's self-update, started at window creation. Filled
// in later.
#pragma once

void StartYtdlpSelfUpdate();
