// Resource ids of the shell's dialogs: the Playlist Manager, the hotkey
// dialog, the scheduler and its event editor, bookmarks, jump to time, song
// history and the text view. The numbers are fixed (other programs' tools and
// the layout audit find the controls by them), so plain #defines only: the
// resource script includes this too.
#pragma once

#define IDD_HOTKEY 600
#define IDC_HOTKEY_KEY 601
#define IDC_HOTKEY_ACTION 602

#define IDD_JUMP_TO_TIME 660
#define IDC_JUMP_TIME 661

#define IDD_BOOKMARKS 810
#define IDC_BOOKMARK_LIST 811
#define IDC_BOOKMARK_FILTER 812
// The filter's label and the key hint, laid out with the filter.
#define IDC_BOOKMARK_FILTER_LABEL 3006
#define IDC_BOOKMARK_HINT 3007

#define IDD_SCHEDULER 870
#define IDC_SCHEDULE_LIST 871
#define IDC_SCHEDULE_ADD 872
#define IDC_SCHEDULE_EDIT 873
// The label above the list.
#define IDC_SCHEDULE_LABEL 3005

#define IDD_SCHEDULED_EVENT 880
#define IDC_EVENT_NAME 881
#define IDC_EVENT_ACTION 882
#define IDC_EVENT_SOURCE 883
#define IDC_EVENT_FILE 884
#define IDC_EVENT_BROWSE 885
#define IDC_EVENT_RADIO 886
#define IDC_EVENT_DATE 887
#define IDC_EVENT_TIME 888
#define IDC_EVENT_REPEAT 889
#define IDC_EVENT_ENABLED 890
#define IDC_EVENT_DURATION 891
#define IDC_EVENT_STOP 892
// The labels of the two source controls, shown with their control.
#define IDC_EVENT_FILE_LABEL 3001
#define IDC_EVENT_RADIO_LABEL 3002

#define IDD_TEXT_VIEW 910
#define IDC_TEXT_VIEW_EDIT 911

#define IDD_PLAYLIST_MANAGER 930
#define IDC_PLAYLIST_LIST 931
#define IDC_PLAYLIST_SAVE 932
// The key hint below the list.
#define IDC_PLAYLIST_HINT 3003

#define IDD_SONG_HISTORY 991
#define IDC_SONG_LIST 992
#define IDC_SONG_COPY 993
#define IDC_SONG_CLEAR 994
// The label above the list.
#define IDC_SONG_LABEL 3004
