// Command ids: one id space for the menu, the accelerators, the tray menu
// and the system-wide hotkey actions. Included by the resource script too,
// so plain #defines only. The routing of every id is the table in
// shell/commands.cpp.
#pragma once

// File and Help menus.
#define IDM_OPEN 101
#define IDM_EXIT 102
#define IDM_OPTIONS 103
#define IDM_OPEN_URL 104
#define IDM_YOUTUBE 105
#define IDM_HIDE_TO_TRAY 106
#define IDM_RADIO 107
#define IDM_SCHEDULE 108
#define IDM_LOADED_PLUGINS 109
#define IDM_ADD_FOLDER 110
#define IDM_PLAYLIST 111
#define IDM_CHECK_UPDATES 112
#define IDM_ADD_TO_FAVORITES 113
#define IDM_README 114
#define IDM_TEST_YOUTUBE 118
#define IDM_CLEAR_YOUTUBE_CACHE 119
#define IDM_AUDIT_LAYOUT 120

// Playback.
#define IDM_PLAY_PAUSE 201
#define IDM_STOP 202
#define IDM_PREVIOUS 203
#define IDM_NEXT 204
#define IDM_SEEK_BACKWARD 205
#define IDM_SEEK_FORWARD 206
#define IDM_VOLUME_UP 207
#define IDM_VOLUME_DOWN 208
#define IDM_SPEAK_ELAPSED 209
#define IDM_SPEAK_REMAINING 210
#define IDM_SPEAK_TOTAL 211
#define IDM_PLAY 212
#define IDM_PAUSE 213
#define IDM_SPEAK_NOW_PLAYING 214
#define IDM_SHUFFLE 215
#define IDM_BEGINNING 216
#define IDM_JUMP_TO_TIME 217
#define IDM_MUTE 218
#define IDM_REPEAT 219
#define IDM_PREV_SEEK_UNIT 220
#define IDM_NEXT_SEEK_UNIT 221

// Effects.
#define IDM_PREV_EFFECT 230
#define IDM_NEXT_EFFECT 231
#define IDM_EFFECT_UP 232
#define IDM_EFFECT_DOWN 233
#define IDM_EFFECT_RESET 234
#define IDM_EFFECT_MIN 235
#define IDM_EFFECT_MAX 236
#define IDM_DEVICE_MENU 237
#define IDM_PRESET_MENU 238
#define IDM_TOGGLE_VOLUME 240
#define IDM_TOGGLE_PITCH 241
#define IDM_TOGGLE_TEMPO 242
#define IDM_TOGGLE_RATE 243
#define IDM_TOGGLE_REVERB 244
#define IDM_TOGGLE_ECHO 245
#define IDM_TOGGLE_EQ 246
#define IDM_TOGGLE_COMPRESSOR 247
#define IDM_TOGGLE_STEREO_WIDTH 248
#define IDM_TOGGLE_CENTER_CANCEL 249
#define IDM_SPEAK_SEEK_UNIT 250
#define IDM_TOGGLE_3D_AUDIO 251
#define IDM_TOGGLE_CONVOLUTION 252

// Track information: spoken (number keys) and shown (Shift+number keys).
#define IDM_SPEAK_FILENAME 260
#define IDM_SPEAK_TITLE 261
#define IDM_SPEAK_ARTIST 262
#define IDM_SPEAK_ALBUM 263
#define IDM_SPEAK_YEAR 264
#define IDM_SPEAK_TRACK 265
#define IDM_SPEAK_GENRE 266
#define IDM_SPEAK_COMMENT 267
#define IDM_SPEAK_TECH_INFO 268
#define IDM_SPEAK_DURATION 269
#define IDM_SHOW_TITLE 270
#define IDM_SHOW_ARTIST 271
#define IDM_SHOW_ALBUM 272
#define IDM_SHOW_YEAR 273
#define IDM_SHOW_TRACK 274
#define IDM_SHOW_GENRE 275
#define IDM_SHOW_COMMENT 276
#define IDM_SHOW_BITRATE 277
#define IDM_SHOW_DURATION 278
#define IDM_SHOW_FILENAME 279

// Tray menu and window.
#define IDM_TRAY_RESTORE 700
#define IDM_TRAY_EXIT 701
#define IDM_TOGGLE_WINDOW 702

// Bookmarks, recording, podcasts, song history.
#define IDM_ADD_BOOKMARK 800
#define IDM_BOOKMARKS 801
#define IDM_TOGGLE_RECORDING 820
#define IDM_PODCASTS 940
#define IDM_SONG_HISTORY 990

// Video.
#define IDM_FULLSCREEN 1200
#define IDM_CYCLE_SUBTITLES 1201
#define IDM_LOAD_SUBTITLE 1202
#define IDM_SUBTITLES_OFF 1203
#define IDM_CYCLE_AUDIO_TRACK 1240
#define IDM_CYCLE_ASPECT_RATIO 1270
#define IDM_SCREENSHOT 1280

// Ranges of the popups built at run time: first id, count.
#define IDM_DEVICE_FIRST 5000
#define IDM_DEVICE_COUNT 100
#define IDM_RECENT_FIRST 6000
#define IDM_RECENT_COUNT 10
#define IDM_PRESET_LOAD_FIRST 7000
#define IDM_PRESET_DELETE_FIRST 7100
#define IDM_PRESET_COUNT 100
#define IDM_PRESET_SAVE 7200
