// uses: desktop_and_sink
// The menu, the accelerators and the routing table: the menu and the
// accelerator table are loaded from the built Velmora.exe and held against
// the routing table and the captions and keys written out here.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/app_window.h"
#include "foundation/window_messages.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/speech_queue.h"
#include "playback/open_errors.h"
#include "playback/playlist.h"
#include "playback/recent_files.h"
#include "resources/resource.h"
#include "shell/command_ids.h"
#include "shell/commands.h"
#include "program_resources.h"
#include "test_window.h"
#include "shell/status_bar.h"

namespace {

// One routing row as expected. kExpected is compared with gCommands index by index, so its order
// must match the table's order, not only its contents.
struct ExpectedCommand {
    int id;
    const char* name;
    const char* key;        // accelerator as the menu writes it, "" for none
    const wchar_t* hotkey;  // hotkey action name, null for none
};

// Every routed id with its key and hotkey action name.
const ExpectedCommand kExpected[] = {
    {IDM_OPEN, "IDM_OPEN", "Ctrl+O", nullptr},
    {IDM_EXIT, "IDM_EXIT", "", nullptr},
    {IDM_OPTIONS, "IDM_OPTIONS", "Ctrl+,", nullptr},
    {IDM_OPEN_URL, "IDM_OPEN_URL", "Ctrl+U", nullptr},
    {IDM_YOUTUBE, "IDM_YOUTUBE", "Ctrl+Y", L"YouTube Search"},
    {IDM_HIDE_TO_TRAY, "IDM_HIDE_TO_TRAY", "Ctrl+H", nullptr},
    {IDM_RADIO, "IDM_RADIO", "Ctrl+R", nullptr},
    {IDM_SCHEDULE, "IDM_SCHEDULE", "Ctrl+S", nullptr},
    {IDM_LOADED_PLUGINS, "IDM_LOADED_PLUGINS", "", nullptr},
    {IDM_ADD_FOLDER, "IDM_ADD_FOLDER", "Ctrl+Shift+O", nullptr},
    {IDM_PLAYLIST, "IDM_PLAYLIST", "Ctrl+P", nullptr},
    {IDM_CHECK_UPDATES, "IDM_CHECK_UPDATES", "", nullptr},
    {IDM_ADD_TO_FAVORITES, "IDM_ADD_TO_FAVORITES", "Ctrl+D", nullptr},
    {IDM_README, "IDM_README", "", nullptr},
    {IDM_TEST_YOUTUBE, "IDM_TEST_YOUTUBE", "", nullptr},
    {IDM_CLEAR_YOUTUBE_CACHE, "IDM_CLEAR_YOUTUBE_CACHE", "", nullptr},
    {IDM_AUDIT_LAYOUT, "IDM_AUDIT_LAYOUT", "", nullptr},
    {IDM_PLAY_PAUSE, "IDM_PLAY_PAUSE", "Space", L"Play/Pause"},
    {IDM_STOP, "IDM_STOP", "V", L"Stop"},
    {IDM_PREVIOUS, "IDM_PREVIOUS", "Z", L"Previous Track"},
    {IDM_NEXT, "IDM_NEXT", "B", L"Next Track"},
    {IDM_SEEK_BACKWARD, "IDM_SEEK_BACKWARD", "Left", L"Seek Backward"},
    {IDM_SEEK_FORWARD, "IDM_SEEK_FORWARD", "Right", L"Seek Forward"},
    {IDM_VOLUME_UP, "IDM_VOLUME_UP", "Ctrl+Up", L"Volume Up"},
    {IDM_VOLUME_DOWN, "IDM_VOLUME_DOWN", "Ctrl+Down", L"Volume Down"},
    {IDM_SPEAK_ELAPSED, "IDM_SPEAK_ELAPSED", "Ctrl+Shift+E", L"Speak Elapsed"},
    {IDM_SPEAK_REMAINING, "IDM_SPEAK_REMAINING", "Ctrl+Shift+R", L"Speak Remaining"},
    {IDM_SPEAK_TOTAL, "IDM_SPEAK_TOTAL", "Ctrl+Shift+T", L"Speak Total"},
    {IDM_PLAY, "IDM_PLAY", "X", L"Play"},
    {IDM_PAUSE, "IDM_PAUSE", "C", L"Pause"},
    {IDM_SPEAK_NOW_PLAYING, "IDM_SPEAK_NOW_PLAYING", "", L"Speak Now Playing"},
    {IDM_SHUFFLE, "IDM_SHUFFLE", "H", L"Toggle Shuffle"},
    {IDM_BEGINNING, "IDM_BEGINNING", "Home", nullptr},
    {IDM_JUMP_TO_TIME, "IDM_JUMP_TO_TIME", "J", nullptr},
    {IDM_MUTE, "IDM_MUTE", "U", L"Toggle Mute"},
    {IDM_REPEAT, "IDM_REPEAT", "E", nullptr},
    {IDM_PREV_SEEK_UNIT, "IDM_PREV_SEEK_UNIT", ",", L"Previous Seek Unit"},
    {IDM_NEXT_SEEK_UNIT, "IDM_NEXT_SEEK_UNIT", ".", L"Next Seek Unit"},
    {IDM_PREV_EFFECT, "IDM_PREV_EFFECT", "[", L"Previous Effect"},
    {IDM_NEXT_EFFECT, "IDM_NEXT_EFFECT", "]", L"Next Effect"},
    {IDM_EFFECT_UP, "IDM_EFFECT_UP", "Up", L"Increase Effect"},
    {IDM_EFFECT_DOWN, "IDM_EFFECT_DOWN", "Down", L"Decrease Effect"},
    {IDM_EFFECT_RESET, "IDM_EFFECT_RESET", "Backspace", nullptr},
    {IDM_EFFECT_MIN, "IDM_EFFECT_MIN", "Ctrl+Home", nullptr},
    {IDM_EFFECT_MAX, "IDM_EFFECT_MAX", "Ctrl+End", nullptr},
    {IDM_DEVICE_MENU, "IDM_DEVICE_MENU", "A", L"Audio Device Menu"},
    {IDM_PRESET_MENU, "IDM_PRESET_MENU", "P", nullptr},
    {IDM_TOGGLE_VOLUME, "IDM_TOGGLE_VOLUME", "Ctrl+1", L"Toggle Volume"},
    {IDM_TOGGLE_PITCH, "IDM_TOGGLE_PITCH", "Ctrl+2", L"Toggle Pitch"},
    {IDM_TOGGLE_TEMPO, "IDM_TOGGLE_TEMPO", "Ctrl+3", L"Toggle Tempo"},
    {IDM_TOGGLE_RATE, "IDM_TOGGLE_RATE", "Ctrl+4", L"Toggle Rate"},
    {IDM_TOGGLE_REVERB, "IDM_TOGGLE_REVERB", "Ctrl+5", L"Toggle Reverb"},
    {IDM_TOGGLE_ECHO, "IDM_TOGGLE_ECHO", "Ctrl+6", L"Toggle Echo"},
    {IDM_TOGGLE_EQ, "IDM_TOGGLE_EQ", "Ctrl+7", L"Toggle EQ"},
    {IDM_TOGGLE_COMPRESSOR, "IDM_TOGGLE_COMPRESSOR", "Ctrl+8", L"Toggle Compressor"},
    {IDM_TOGGLE_STEREO_WIDTH, "IDM_TOGGLE_STEREO_WIDTH", "Ctrl+9", L"Toggle Stereo Width"},
    {IDM_TOGGLE_CENTER_CANCEL, "IDM_TOGGLE_CENTER_CANCEL", "Ctrl+0", L"Toggle Center Cancel"},
    {IDM_SPEAK_SEEK_UNIT, "IDM_SPEAK_SEEK_UNIT", "", L"Speak Seek Unit"},
    {IDM_TOGGLE_3D_AUDIO, "IDM_TOGGLE_3D_AUDIO", "Ctrl+=", L"Toggle 3D Audio"},
    {IDM_TOGGLE_CONVOLUTION, "IDM_TOGGLE_CONVOLUTION", "Ctrl+-", L"Toggle Convolution Reverb"},
    {IDM_SPEAK_FILENAME, "IDM_SPEAK_FILENAME", "0", nullptr},
    {IDM_SPEAK_TITLE, "IDM_SPEAK_TITLE", "1", nullptr},
    {IDM_SPEAK_ARTIST, "IDM_SPEAK_ARTIST", "2", nullptr},
    {IDM_SPEAK_ALBUM, "IDM_SPEAK_ALBUM", "3", nullptr},
    {IDM_SPEAK_YEAR, "IDM_SPEAK_YEAR", "4", nullptr},
    {IDM_SPEAK_TRACK, "IDM_SPEAK_TRACK", "5", nullptr},
    {IDM_SPEAK_GENRE, "IDM_SPEAK_GENRE", "6", nullptr},
    {IDM_SPEAK_COMMENT, "IDM_SPEAK_COMMENT", "7", nullptr},
    {IDM_SPEAK_TECH_INFO, "IDM_SPEAK_TECH_INFO", "8", nullptr},
    {IDM_SPEAK_DURATION, "IDM_SPEAK_DURATION", "9", nullptr},
    {IDM_SHOW_TITLE, "IDM_SHOW_TITLE", "Shift+1", nullptr},
    {IDM_SHOW_ARTIST, "IDM_SHOW_ARTIST", "Shift+2", nullptr},
    {IDM_SHOW_ALBUM, "IDM_SHOW_ALBUM", "Shift+3", nullptr},
    {IDM_SHOW_YEAR, "IDM_SHOW_YEAR", "Shift+4", nullptr},
    {IDM_SHOW_TRACK, "IDM_SHOW_TRACK", "Shift+5", nullptr},
    {IDM_SHOW_GENRE, "IDM_SHOW_GENRE", "Shift+6", nullptr},
    {IDM_SHOW_COMMENT, "IDM_SHOW_COMMENT", "Shift+7", nullptr},
    {IDM_SHOW_BITRATE, "IDM_SHOW_BITRATE", "Shift+8", nullptr},
    {IDM_SHOW_DURATION, "IDM_SHOW_DURATION", "Shift+9", nullptr},
    {IDM_SHOW_FILENAME, "IDM_SHOW_FILENAME", "Shift+0", nullptr},
    {IDM_TRAY_RESTORE, "IDM_TRAY_RESTORE", "", nullptr},
    {IDM_TRAY_EXIT, "IDM_TRAY_EXIT", "", nullptr},
    {IDM_TOGGLE_WINDOW, "IDM_TOGGLE_WINDOW", "", L"Toggle Window"},
    {IDM_ADD_BOOKMARK, "IDM_ADD_BOOKMARK", "M", nullptr},
    {IDM_BOOKMARKS, "IDM_BOOKMARKS", "Ctrl+M", nullptr},
    {IDM_TOGGLE_RECORDING, "IDM_TOGGLE_RECORDING", "R", L"Toggle Recording"},
    {IDM_PODCASTS, "IDM_PODCASTS", "Ctrl+Shift+P", nullptr},
    {IDM_SONG_HISTORY, "IDM_SONG_HISTORY", "Ctrl+Shift+H", nullptr},
    {IDM_FULLSCREEN, "IDM_FULLSCREEN", "F11", nullptr},
    {IDM_CYCLE_SUBTITLES, "IDM_CYCLE_SUBTITLES", "", nullptr},
    {IDM_LOAD_SUBTITLE, "IDM_LOAD_SUBTITLE", "", nullptr},
    {IDM_SUBTITLES_OFF, "IDM_SUBTITLES_OFF", "", nullptr},
    {IDM_CYCLE_AUDIO_TRACK, "IDM_CYCLE_AUDIO_TRACK", "Ctrl+Shift+A", nullptr},
    {IDM_CYCLE_ASPECT_RATIO, "IDM_CYCLE_ASPECT_RATIO", "", nullptr},
    {IDM_SCREENSHOT, "IDM_SCREENSHOT", "Ctrl+Shift+S", nullptr},
    {IDM_PRESET_SAVE, "IDM_PRESET_SAVE", "", nullptr},
};

// A virtual-key code with modifier bits as ACCEL uses them. vk 0 stands for no key. operator<
// orders by vk and then by modifiers, so Key can serve as a std::set element, and two keys are
// equal only when both parts are equal.
struct Key {
    WORD vk = 0;
    BYTE modifiers = 0;  // FCONTROL | FSHIFT | FALT
    bool operator<(const Key& o) const { return vk != o.vk ? vk < o.vk : modifiers < o.modifiers; }
    bool operator==(const Key& o) const { return vk == o.vk && modifiers == o.modifiers; }
};

// Turns menu-style key text into a Key. Prefixes are stripped one at a time and in any order:
// "Ctrl+Shift+O" gives FCONTROL|FSHIFT and 'O', and "Ctrl+," gives FCONTROL and VK_OEM_COMMA. An
// empty string gives vk 0 with no modifiers, which is what keyless rows hold.
Key ParseKey(std::string text)
{
    Key key;
    for (;;) {
        // The length check keeps a bare "Ctrl+" from being stripped to nothing. The text is then
        // left as it is, matches no name and is not one character long, so it gives vk 0.
        if (text.rfind("Ctrl+", 0) == 0 && text.size() > 5) {
            key.modifiers |= FCONTROL;
            text = text.substr(5);
        } else if (text.rfind("Shift+", 0) == 0 && text.size() > 6) {
            key.modifiers |= FSHIFT;
            text = text.substr(6);
        } else if (text.rfind("Alt+", 0) == 0 && text.size() > 4) {
            key.modifiers |= FALT;
            text = text.substr(4);
        } else {
            break;
        }
    }
    // Punctuation names the key that carries it on the US layout. "=" is VK_OEM_PLUS because '='
    // and '+' share one key, so "Ctrl+=" becomes Ctrl plus VK_OEM_PLUS.
    static const std::map<std::string, WORD> named = {
        {"Space", VK_SPACE}, {"Left", VK_LEFT}, {"Right", VK_RIGHT}, {"Up", VK_UP},
        {"Down", VK_DOWN},   {"Home", VK_HOME}, {"End", VK_END},     {"Backspace", VK_BACK},
        {"F11", VK_F11},     {"F4", VK_F4},     {",", VK_OEM_COMMA}, {".", VK_OEM_PERIOD},
        {"[", VK_OEM_4},     {"]", VK_OEM_6},   {"-", VK_OEM_MINUS}, {"=", VK_OEM_PLUS},
    };
    auto found = named.find(text);
    if (found != named.end())
        key.vk = found->second;
    else if (text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= '0' && text[0] <= '9')))
        key.vk = static_cast<WORD>(text[0]);
    return key;
}

using program_resources::ProgramPath;
using program_resources::ProgramResources;

// Returns the program's accelerator entries, or an empty vector when the table is missing. The
// first copy call, with no buffer, gives the entry count; the second fills the entries. The table
// handle is destroyed once the copy is made.
std::vector<ACCEL> LoadProgramAccelerators()
{
    std::vector<ACCEL> entries;
    HACCEL table = LoadAcceleratorsW(ProgramResources(), MAKEINTRESOURCEW(IDR_ACCELERATORS));
    if (!table)
        return entries;
    entries.resize(static_cast<size_t>(CopyAcceleratorTableW(table, nullptr, 0)));
    CopyAcceleratorTableW(table, entries.data(), static_cast<int>(entries.size()));
    DestroyAcceleratorTable(table);
    return entries;
}

}  // namespace

TEST(RoutingTable, HoldsEveryCommandWithItsKeyAndHotkeyName)
{
    // The sizes are asserted first, so the loop never reads past either array.
    ASSERT_EQ(gCommandCount, sizeof kExpected / sizeof kExpected[0]);
    for (size_t i = 0; i < gCommandCount; ++i) {
        const Command& row = gCommands[i];
        const ExpectedCommand& want = kExpected[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(row.id, want.id);
        EXPECT_STREQ(row.name, want.name);
        EXPECT_NE(row.function, nullptr);
        Key key = ParseKey(want.key);
        // A keyless row is expected to hold vk 0 and modifiers 0, which is exactly what
        // ParseKey("") gives.
        EXPECT_EQ(row.key, key.vk);
        EXPECT_EQ(row.keyModifiers, key.modifiers);
        if (want.hotkey)
            EXPECT_STREQ(row.hotkeyName, want.hotkey);
        else
            EXPECT_EQ(row.hotkeyName, nullptr);
        // FindCommand must return the address of the table row itself, so an id found in another
        // row, or a copy, fails here.
        EXPECT_EQ(FindCommand(want.id), &row);
    }
    // The ids that carry no command.
    for (int id : {0, 115, 116, 117, 222, 229, 239, 253, 259, 999, 4999, 7300})
        EXPECT_EQ(FindCommand(id), nullptr) << id;
}

TEST(RoutingTable, HotkeyActionsNameTheirCommands)
{
    // The 39 actions a system-wide hotkey can be bound to, in their order.
    const std::pair<int, const wchar_t*> actions[] = {
        {IDM_PLAY_PAUSE, L"Play/Pause"},
        {IDM_PLAY, L"Play"},
        {IDM_PAUSE, L"Pause"},
        {IDM_STOP, L"Stop"},
        {IDM_PREVIOUS, L"Previous Track"},
        {IDM_NEXT, L"Next Track"},
        {IDM_SEEK_BACKWARD, L"Seek Backward"},
        {IDM_SEEK_FORWARD, L"Seek Forward"},
        {IDM_PREV_SEEK_UNIT, L"Previous Seek Unit"},
        {IDM_NEXT_SEEK_UNIT, L"Next Seek Unit"},
        {IDM_SPEAK_SEEK_UNIT, L"Speak Seek Unit"},
        {IDM_VOLUME_UP, L"Volume Up"},
        {IDM_VOLUME_DOWN, L"Volume Down"},
        {IDM_SPEAK_ELAPSED, L"Speak Elapsed"},
        {IDM_SPEAK_REMAINING, L"Speak Remaining"},
        {IDM_SPEAK_TOTAL, L"Speak Total"},
        {IDM_SPEAK_NOW_PLAYING, L"Speak Now Playing"},
        {IDM_PREV_EFFECT, L"Previous Effect"},
        {IDM_NEXT_EFFECT, L"Next Effect"},
        {IDM_EFFECT_UP, L"Increase Effect"},
        {IDM_EFFECT_DOWN, L"Decrease Effect"},
        {IDM_TOGGLE_VOLUME, L"Toggle Volume"},
        {IDM_TOGGLE_PITCH, L"Toggle Pitch"},
        {IDM_TOGGLE_TEMPO, L"Toggle Tempo"},
        {IDM_TOGGLE_RATE, L"Toggle Rate"},
        {IDM_TOGGLE_REVERB, L"Toggle Reverb"},
        {IDM_TOGGLE_ECHO, L"Toggle Echo"},
        {IDM_TOGGLE_EQ, L"Toggle EQ"},
        {IDM_TOGGLE_COMPRESSOR, L"Toggle Compressor"},
        {IDM_TOGGLE_STEREO_WIDTH, L"Toggle Stereo Width"},
        {IDM_TOGGLE_CENTER_CANCEL, L"Toggle Center Cancel"},
        {IDM_TOGGLE_CONVOLUTION, L"Toggle Convolution Reverb"},
        {IDM_TOGGLE_3D_AUDIO, L"Toggle 3D Audio"},
        {IDM_TOGGLE_WINDOW, L"Toggle Window"},
        {IDM_YOUTUBE, L"YouTube Search"},
        {IDM_TOGGLE_RECORDING, L"Toggle Recording"},
        {IDM_SHUFFLE, L"Toggle Shuffle"},
        {IDM_DEVICE_MENU, L"Audio Device Menu"},
        {IDM_MUTE, L"Toggle Mute"},
    };
    // Guards the hand-written list above, so a dropped or added line shows up here and not as a
    // wrong total below.
    ASSERT_EQ(sizeof actions / sizeof actions[0], 39u);
    size_t named = 0;
    // Counts every row that has a hotkey name, so a name on any command outside the 39 makes the
    // total wrong.
    for (size_t i = 0; i < gCommandCount; ++i)
        named += gCommands[i].hotkeyName != nullptr;
    EXPECT_EQ(named, 39u);
    for (const auto& [id, name] : actions) {
        const Command* command = FindCommand(id);
        ASSERT_NE(command, nullptr) << id;
        EXPECT_STREQ(command->hotkeyName, name) << id;
    }
}

TEST(AcceleratorTable, TheProgramsTableIsTheRoutingTablesKeys)
{
    std::vector<ACCEL> entries = LoadProgramAccelerators();
    // When the count is wrong, the message names the program's path. The path is narrowed
    // character by character, which reads correctly only for ASCII paths.
    ASSERT_EQ(entries.size(), 79u) << "accelerator table 300 of "
                                   << std::string(ProgramPath().begin(), ProgramPath().end());
    std::set<Key> seen;
    for (const ACCEL& entry : entries) {
        SCOPED_TRACE(entry.cmd);
        // The routing table stores virtual-key codes, so an entry without FVIRTKEY would carry a
        // character code and could not be compared with it.
        EXPECT_TRUE(entry.fVirt & FVIRTKEY);
        // Only the modifier bits are kept, so FVIRTKEY and any other flag bits do not take part in
        // the comparison with keyModifiers.
        Key key{entry.key, static_cast<BYTE>(entry.fVirt & (FCONTROL | FSHIFT | FALT))};
        // insert gives false for a key that is already in the set, which catches two entries on
        // one key and modifier set.
        EXPECT_TRUE(seen.insert(key).second) << "two commands on one key";
        const Command* command = FindCommand(entry.cmd);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->key, key.vk);
        EXPECT_EQ(command->keyModifiers, key.modifiers);
    }
    // And every row with a key is in the table.
    for (size_t i = 0; i < gCommandCount; ++i) {
        const Command& row = gCommands[i];
        // Rows without a key are skipped. This loop and the one above together make the table's
        // keys and the routing table's keys one and the same set. The Alt+F4 in the Exit caption
        // is therefore no accelerator, because that row has no key.
        if (row.key == 0)
            continue;
        EXPECT_TRUE(seen.count(Key{row.key, row.keyModifiers})) << row.name;
    }
}

TEST(MainMenu, HoldsEveryItemCaptionAndShortcut)
{
    // depth, the routed command's name (the bare id when it routes to
    // none), caption; "-" is a separator, ">" opens a submenu.
    const char* expected =
        "0 > &File\n"
        "1 IDM_OPEN &Open...\tCtrl+O\n"
        "1 IDM_ADD_FOLDER Add &Folder...\tCtrl+Shift+O\n"
        "1 IDM_PLAYLIST &Playlist...\tCtrl+P\n"
        "1 IDM_OPEN_URL Open &URL...\tCtrl+U\n"
        "1 IDM_YOUTUBE &YouTube...\tCtrl+Y\n"
        "1 IDM_RADIO &Radio...\tCtrl+R\n"
        "1 IDM_ADD_TO_FAVORITES &Add Stream to Favorites...\tCtrl+D\n"
        "1 IDM_PODCASTS &Podcasts...\tCtrl+Shift+P\n"
        "1 IDM_SCHEDULE &Schedule...\tCtrl+S\n"
        "1 IDM_SONG_HISTORY Song &History...\tCtrl+Shift+H\n"
        "1 -\n"
        "1 > Recent &Files\n"
        "2 0 (Empty)\n"
        "1 -\n"
        "1 IDM_HIDE_TO_TRAY &Hide to Tray\tCtrl+H\n"
        "1 -\n"
        "1 IDM_OPTIONS O&ptions...\tCtrl+,\n"
        "1 -\n"
        "1 IDM_EXIT E&xit\tAlt+F4\n"
        "0 > &Playback\n"
        "1 IDM_PLAY &Play\tX\n"
        "1 IDM_PAUSE Pa&use\tC\n"
        "1 IDM_PLAY_PAUSE Play/Pause\tSpace\n"
        "1 IDM_STOP &Stop\tV\n"
        "1 -\n"
        "1 IDM_PREVIOUS P&revious\tZ\n"
        "1 IDM_NEXT &Next\tB\n"
        "1 -\n"
        "1 IDM_SHUFFLE S&huffle\tH\n"
        "1 IDM_REPEAT R&epeat\tE\n"
        "1 -\n"
        "1 IDM_SEEK_BACKWARD Seek &Backward\tLeft\n"
        "1 IDM_SEEK_FORWARD Seek &Forward\tRight\n"
        "1 IDM_BEGINNING &Beginning\tHome\n"
        "1 IDM_JUMP_TO_TIME &Jump to Time...\tJ\n"
        "1 -\n"
        "1 IDM_VOLUME_UP Volume &Up\tUp\n"
        "1 IDM_VOLUME_DOWN Volume &Down\tDown\n"
        "1 -\n"
        "1 IDM_SPEAK_ELAPSED Speak &Elapsed\tCtrl+Shift+E\n"
        "1 IDM_SPEAK_REMAINING Speak &Remaining\tCtrl+Shift+R\n"
        "1 IDM_SPEAK_TOTAL Speak &Total\tCtrl+Shift+T\n"
        "0 > &Video\n"
        "1 IDM_FULLSCREEN &Fullscreen\tF11\n"
        "1 -\n"
        "1 IDM_CYCLE_SUBTITLES Cycle &Subtitles\n"
        "1 IDM_LOAD_SUBTITLE &Load Subtitle File...\n"
        "1 IDM_SUBTITLES_OFF Subtitles &Off\n"
        "1 -\n"
        "1 IDM_CYCLE_AUDIO_TRACK Cycle &Audio Track\n"
        "1 -\n"
        "1 IDM_CYCLE_ASPECT_RATIO Cycle Aspect &Ratio\n"
        "1 -\n"
        "1 IDM_SCREENSHOT Take Scr&eenshot\n"
        "0 > &Help\n"
        "1 IDM_README &Readme\n"
        "1 IDM_CHECK_UPDATES Check for &Updates...\n"
        "1 -\n"
        "1 IDM_LOADED_PLUGINS &Loaded Plugins...\n"
        "1 -\n"
        "1 IDM_TEST_YOUTUBE &Test YouTube playback\n"
        "1 IDM_CLEAR_YOUTUBE_CACHE C&lear YouTube cache...\n"
        "1 -\n"
        "1 IDM_AUDIT_LAYOUT Audit dialog &layout...\n";

    // The menu comes from the built program's resources, not from the test's own.
    HMENU menu = LoadMenuW(ProgramResources(), MAKEINTRESOURCEW(IDR_MAIN_MENU));
    ASSERT_NE(menu, nullptr);
    std::wostringstream got;
    struct Walker {
        std::wostringstream& out;
        void Walk(HMENU m, int depth)
        {
            // Items are read by position. Separators, submenus and commands are each written in
            // the line format of the expected text.
            for (int i = 0; i < GetMenuItemCount(m); ++i) {
                wchar_t caption[256] = {};
                MENUITEMINFOW info{};
                info.cbSize = sizeof info;
                // Asks for the type, the id, the caption and the submenu handle. The caption is
                // copied into the buffer set below, up to 256 characters.
                info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
                info.dwTypeData = caption;
                info.cch = 256;
                GetMenuItemInfoW(m, static_cast<UINT>(i), TRUE, &info);
                if (info.fType & MFT_SEPARATOR) {
                    out << depth << L" -\n";
                } else if (info.hSubMenu) {
                    out << depth << L" > " << caption << L"\n";
                    Walk(info.hSubMenu, depth + 1);
                } else {
                    // An item whose id routes to no command is written with its bare number. The
                    // empty recent-files entry, with id 0, therefore gives "2 0 (Empty)".
                    const Command* command = FindCommand(int(info.wID));
                    out << depth << L" ";
                    if (command)
                        out << command->name;
                    else
                        out << info.wID;
                    out << L" " << caption << L"\n";
                }
            }
        }
    } walker{got};
    walker.Walk(menu, 0);
    DestroyMenu(menu);
    // The expected text is ASCII, so widening it one char at a time gives the same wide string.
    std::string text(expected);
    EXPECT_EQ(got.str(), std::wstring(text.begin(), text.end()));
}

// --- routing behaviour, on a real window ------------------------------------------

namespace {

// Stands in for message boxes. It returns IDOK without showing anything, so a command that would
// show a box cannot block the test.
int SwallowBox(const std::wstring&, UINT) { return IDOK; }

class CommandRouting : public ::testing::Test {
protected:
    // Speech goes to speech.txt in the current folder. The window gets the program's own menu. The
    // playlist is emptied and the index set to -1, so each test starts with no current item.
    void SetUp() override
    {
        wchar_t folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        transcript_ = test_window::StartTranscript(std::wstring(folder) + L"\\speech.txt");
        window_ = test_window::CreateRoutingWindow(L"CommandsTestWindow",
                                                   LoadMenuW(ProgramResources(), MAKEINTRESOURCEW(IDR_MAIN_MENU)));
        ASSERT_NE(window_, nullptr);
        gMainWindow = window_;
        InitSpeechQueue();
        SetPlayerMessageBoxHook(SwallowBox);
        ReplacePlaylist({});
        SetCurrentIndex(-1);
    }
    // Undoes SetUp: the box hook is removed, the speech queue is shut down, the window is
    // destroyed, and the global is cleared so it does not name a destroyed window.
    void TearDown() override
    {
        SetPlayerMessageBoxHook(nullptr);
        ShutdownSpeechQueue();
        DestroyWindow(window_);
        gMainWindow = nullptr;
    }
    // Handles what is queued, then returns the "say" texts heard so far.
    std::vector<std::string> Heard()
    {
        // Queued messages are handled first, so speech posted by a command reaches the transcript.
        // The list holds everything heard since SetUp, not only the newest texts.
        test_window::PumpMessages();
        return test_window::TranscriptTexts(transcript_);
    }
    // Reads the check mark of the Shuffle item by its command id in the window's menu.
    bool ShuffleChecked() { return GetMenuState(GetMenu(window_), IDM_SHUFFLE, MF_BYCOMMAND) & MF_CHECKED; }

    HWND window_ = nullptr;
    std::wstring transcript_;
};

}  // namespace

TEST_F(CommandRouting, ShuffleFlipsSpeaksAndChecksItsItem)
{
    gShuffle = false;
    SendMessageW(window_, WM_COMMAND, IDM_SHUFFLE, 0);
    EXPECT_TRUE(gShuffle);
    EXPECT_TRUE(ShuffleChecked());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Shuffle on"}));
    SendMessageW(window_, WM_COMMAND, IDM_SHUFFLE, 0);
    EXPECT_FALSE(gShuffle);
    EXPECT_FALSE(ShuffleChecked());
    // Heard() is cumulative, so the second check also holds the first announcement.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Shuffle on", "Shuffle off"}));
}

TEST_F(CommandRouting, UnknownIdsAndOutOfRangeIndicesDoNothing)
{
    ReplacePlaylist({L"C:\\a.mp3", L"C:\\b.mp3"});
    gRecentFiles = {L"C:\\r1.mp3", L"C:\\r2.mp3", L"C:\\r3.mp3"};
    // Numbers no command has (gaps in the id space and past its end), and
    // popup entries beyond what the popups hold.
    const int unnamed[] = {0, 115, 117, 222, 239, 253, 259, 3000, 65535};
    // A precondition: if one of these ids has been given a command, the test would prove nothing,
    // so it stops with a hint instead.
    for (int id : unnamed)
        ASSERT_EQ(FindCommand(id), nullptr) << id << " has become a command: pick another gap";
    // An unrouted id gives 0 from the window procedure.
    for (int id : unnamed)
        EXPECT_EQ(SendMessageW(window_, WM_COMMAND, static_cast<WPARAM>(id), 0), 0) << id;
    // Indices past the end of the popups' lists. With three recent files, indices 5 and 9 are out
    // of range.
    for (int id : {IDM_RECENT_FIRST + 5, IDM_RECENT_FIRST + 9, IDM_PRESET_LOAD_FIRST + 3, IDM_PRESET_DELETE_FIRST + 99})
        EXPECT_EQ(SendMessageW(window_, WM_COMMAND, static_cast<WPARAM>(id), 0), 0) << id;
    // Nothing may have changed: the playlist, the current index and the speech are as before, and
    // the window still exists.
    EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{L"C:\\a.mp3", L"C:\\b.mp3"}));
    EXPECT_EQ(gCurrentIndex, -1);
    EXPECT_TRUE(Heard().empty());
    EXPECT_TRUE(IsWindow(window_));
}

TEST_F(CommandRouting, RecentFileReplacesThePlaylistWithThatPath)
{
    ReplacePlaylist({L"C:\\a.mp3", L"C:\\b.mp3"});
    gRecentFiles = {L"C:\\r1.mp3", L"C:\\r2.mp3", L"C:\\r3.mp3"};
    // IDM_RECENT_FIRST + 2 is index 2 in gRecentFiles, the third path "C:\r3.mp3". It becomes the
    // whole playlist.
    SendMessageW(window_, WM_COMMAND, IDM_RECENT_FIRST + 2, 0);
    EXPECT_EQ(gPlaylist, (std::vector<std::wstring>{L"C:\\r3.mp3"}));
}

TEST_F(CommandRouting, AddBookmarkWithoutACurrentItemSaysNothingPlays)
{
    ReplacePlaylist({});
    SetCurrentIndex(-1);
    SendMessageW(window_, WM_COMMAND, IDM_ADD_BOOKMARK, 0);
    EXPECT_EQ(Heard(), std::vector<std::string>{"Nothing playing"});
    ReplacePlaylist({L"C:\\a.mp3"});
    // Index 3 in a one-item playlist counts as no current item, so the answer is the same as with
    // an empty playlist.
    SetCurrentIndex(3);  // outside the playlist
    SendMessageW(window_, WM_COMMAND, IDM_ADD_BOOKMARK, 0);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Nothing playing", "Nothing playing"}));
}

TEST_F(CommandRouting, VideoCommandsWithoutVideoSaySo)
{
    // The subtitle command would show a file dialog if it were not guarded.
    std::vector<std::string> expected;
    // Each command in turn must answer with one "No video playing". Because Heard() is cumulative,
    // the expected list grows by one text per id.
    for (int id : {IDM_FULLSCREEN, IDM_CYCLE_SUBTITLES, IDM_LOAD_SUBTITLE, IDM_SUBTITLES_OFF, IDM_CYCLE_AUDIO_TRACK,
                   IDM_CYCLE_ASPECT_RATIO, IDM_SCREENSHOT}) {
        EXPECT_EQ(SendMessageW(window_, WM_COMMAND, static_cast<WPARAM>(id), 0), 0) << id;
        expected.push_back("No video playing");
        EXPECT_EQ(Heard(), expected) << id;
    }
}

TEST_F(CommandRouting, ExitAndTrayExitDestroyTheWindow)
{
    for (int id : {IDM_EXIT, IDM_TRAY_EXIT}) {
        // A fresh window of the fixture's class is made for each id, because exit destroys it.
        // window_ is left for TearDown.
        HWND window = CreateWindowExW(0, L"CommandsTestWindow", L"exit", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(IsWindow(window));
        SendMessageW(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
        EXPECT_FALSE(IsWindow(window)) << id;
    }
}

TEST(KeyRepeat, OnlyRepeatableCommandsRunAgainWhileTheirKeyIsHeld)
{
    HACCEL table = LoadAcceleratorsW(ProgramResources(), MAKEINTRESOURCEW(IDR_ACCELERATORS));
    ASSERT_NE(table, nullptr);
    // Bit 30 of a key message's lParam holds the key's previous state. It is set on auto-repeat.
    const LPARAM repeat = 1L << 30;
    struct Case {
        WORD vk;
        LPARAM lParam;
        bool dropped;
    };
    // A held key is dropped only for accelerators that must not repeat. The first press, and keys
    // outside the table, always pass.
    const Case cases[] = {
        {VK_SPACE, repeat, true},                             // play/pause must not flutter
        {'B', repeat, true},                                  // nor skip a row of tracks
        {VK_SPACE, 0, false},                                 // the first press always counts
        {VK_RIGHT, repeat, false},                            // seeking goes on while held
        {VK_UP, repeat, false},                               // so does the effect step
        {VK_OEM_COMMA, repeat, false}, {'Q', repeat, false},  // not an accelerator
    };
    for (const Case& c : cases) {
        MSG message{};
        message.message = WM_KEYDOWN;
        message.wParam = c.vk;
        message.lParam = c.lParam;
        EXPECT_EQ(IsUnwantedKeyRepeat(table, message), c.dropped) << c.vk;
    }
    // A key-up is never treated as a repeat, even with bit 30 set.
    MSG up{};
    up.message = WM_KEYUP;
    up.wParam = VK_SPACE;
    up.lParam = repeat;
    EXPECT_FALSE(IsUnwantedKeyRepeat(table, up));
    DestroyAcceleratorTable(table);
}
