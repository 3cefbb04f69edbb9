#include "shell/options_pages.h"

// Each page lists its controls in the template's order, labels first.
const OptionsPage gOptionsPages[kOptionsPageCount] = {
    {"Playback",
     {1000, 502, 503, 504, 1001, 505, 531, 532, 539, 1002, 506, 507, 901, 904, 903, 902, 998, 999, 548, 1311, 1310}},
    {"Recording", {1010, 1011, 830, 831, 1012, 832, 1013, 1014, 833, 1015, 834, 1016}},
    {"Downloads", {1020, 1021, 980, 981, 982}},
    {"Speech", {1030, 840, 841, 842}},
    {"Movement", {1040, 510, 511, 512, 513, 514, 515, 516, 545, 546, 517, 518, 519, 900}},
    {"Global Hotkeys", {544, 7000, 540, 541, 542, 543}},
    {"Effects",
     {1050, 550, 551, 552, 553, 1051, 554, 1052, 1053, 560, 561, 562, 563, 564, 565, 920, 566, 1054, 921, 922}},
    {"Advanced", {1060, 1061, 570, 1062, 571, 1063, 1064, 572, 1065, 1066, 573, 1067, 574, 1068, 575, 576, 577, 578}},
    {"YouTube", {1071, 762, 1072, 1073}},
    {"SoundTouch", {1080, 580, 1081, 581, 582, 586, 1082, 587, 1083, 583, 1084, 584, 1085, 585, 1086}},
    {"Speedy", {1090, 1091, 1092, 610}},
    {"Signalsmith", {1100, 1101, 615, 1102, 616, 1103, 1104}},
    {"MIDI", {1110, 1111, 620, 621, 1112, 622, 1113, 623}},
};

const OptionsValueList gRememberMinutesList = {505, L"%d minutes", {0, 5, 10, 20, 30, 45, 60}, 0};
const OptionsValueList gVolumeStepList = {506, L"%d%%", {1, 2, 5, 10, 15, 20, 25}, 1};
const OptionsValueList gBitrateList = {834, L"%d kbps", {128, 160, 192, 224, 256, 320}, 2};
const OptionsValueList gBufferList = {570, L"%d ms", {100, 200, 300, 500, 1000, 2000}, 3};
const OptionsValueList gUpdatePeriodList = {571, L"%d ms", {5, 10, 20, 50, 100, 200}, 4};
const OptionsValueList gAAFilterList = {581, L"%d", {8, 16, 32, 64, 128}, 2};

const std::vector<OptionsChoiceList> gOptionsChoiceLists = {
    {833, {L"WAV (lossless)", L"MP3", L"OGG Vorbis", L"FLAC (lossless)"}},
    {554, {L"0.01x", L"Semitone"}},
    {560, {L"Off", L"Freeverb (Musical)", L"DX8 (DirectX)", L"I3DL2 (Environmental)"}},
    {572,
     {L"SoundTouch (BASS_FX) - Fast, good for speech", L"Speedy (Google) - Nonlinear speech speedup",
      L"Signalsmith Stretch - High quality time/pitch"}},
    {587, {L"Linear", L"Cubic", L"Shannon"}},
    {615, {L"Default (higher quality)", L"Cheaper (lower CPU)"}},
    {1310, {L"English", L"Fran\u00e7ais"}},
};
