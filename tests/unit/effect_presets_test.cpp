// Effect presets in the settings file: the exact text written, the name
// list (letter case ignored when adding and removing), loading onto a
// playing stream, the popup's items and the names the dialog keeps.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "platform/audio/audio_library.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/effects/effect_presets.h"
#include "playback/player_streams.h"
#include "playback/transport.h"
#include "playback/volume.h"
#include "shell/command_ids.h"
#include "shell/preset_menu.h"

namespace {

// The settings file as text (UTF-16LE with a byte-order mark, or ANSI).
std::wstring FileText()
{
    // Binary mode keeps the byte-order mark and every UTF-16 code unit as stored, with no newline
    // translation.
    std::ifstream in(ResolveSettingsPath().c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // FF FE at the start marks UTF-16LE text, and the rest is copied unit for unit. For example,
    // 12 bytes give (12-2)/2 = 5 wide characters, and an odd trailing byte is dropped by the
    // division.
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        memcpy(text.data(), bytes.data() + 2, text.size() * 2);
        return text;
    }
    // Without the mark, each byte widens to one wide character by itself, so only ASCII text comes
    // back as written.
    return std::wstring(bytes.begin(), bytes.end());
}

// One section's lines, "key=value\n" each, as the file holds them.
std::wstring Section(const std::wstring& name)
{
    std::wstring text = FileText(), out;
    std::wistringstream lines(text);
    std::wstring line;
    bool inside = false;
    // getline splits on '\n' only, so the '\r' of a CRLF ending is stripped before any comparison.
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty() && line[0] == L'[') {
            // Every header line resets the flag, so only lines under exactly "[name]" (compared
            // with case) are kept, and the next header ends the run. A missing section gives an
            // empty string, which the deletion check relies on.
            inside = line == L"[" + name + L"]";
            continue;
        }
        if (inside && !line.empty())
            out += line + L"\n";
    }
    return out;
}

// Each test starts from no settings file, default effect values, every switch off and only the
// first stream slot in the cycle. The saved-text test expects StreamEnabled0=1 because of that
// slot.
class Presets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file is deleted before it is loaded, so nothing saved by an earlier test is read
        // back.
        DeleteFileW(ResolveSettingsPath().c_str());
        LoadSettingsFile(ResolveSettingsPath());
        SetDefaultEffectValues();
        for (auto& on : gEffectEnabled)
            on = 0;
        gReverbAlgorithm = REVERB_OFF;
        gPitch = gTempo = 0.0f;
        gRate = 1.0f;
        gVolume = 0.8f;
        gStreamParamInCycle[0] = true;
        gStreamParamInCycle[1] = gStreamParamInCycle[2] = gStreamParamInCycle[3] = false;
        gOutputStream = 0;
    }
};

// Stream procedure that fills each request with zeros and always returns the full length, so the
// stream never reports an end.
DWORD CALLBACK Silence(HSTREAM, void* buffer, DWORD length, void*)
{
    memset(buffer, 0, length);
    return length;
}

// Snapshot of one menu item: its id, its text and the three flags the popup tests check.
struct Item {
    UINT id;
    std::wstring text;
    bool grayed, separator, submenu;
};

std::vector<Item> Items(HMENU menu)
{
    std::vector<Item> items;
    // Items are queried by position, so index i is the i-th item on screen. The 256-character
    // buffer with cch 255 leaves room for the terminator.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = 255;
        // The result is not checked; a failed query leaves the zeroed info and empty text in the
        // item.
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        items.push_back({info.wID, text, (info.fState & MFS_GRAYED) != 0, (info.fType & MFT_SEPARATOR) != 0,
                         info.hSubMenu != nullptr});
    }
    return items;
}

}  // namespace

// The expected text lists the stream switches, pitch, tempo and rate to four decimals, the reverb
// algorithm as a number, eight DSP switches and Param1 to Param37 to six decimals. No volume key
// appears, and the values set above show up among the ParamN lines.
TEST_F(Presets, SavingWritesTheWholeStateButTheVolume)
{
    SetEffectValue(PARAM_PITCH, 3.0f);
    SetEffectValue(PARAM_RATE, 1.25f);
    SetEffectValue(PARAM_ECHO_DELAY, 450.0f);
    SetEffectValue(PARAM_CENTER_CANCEL, -40.0f);
    SetEffectValue(PARAM_SPATIAL_ROTATION, -90.0f);
    gReverbAlgorithm = REVERB_DX8;
    gEffectEnabled[FX_ECHO] = 1;
    gEffectEnabled[FX_CENTER_CANCEL] = 1;
    gStreamParamInCycle[2] = true;
    ASSERT_TRUE(SaveEffectPreset(L"Rock"));
    EXPECT_EQ(Section(L"Preset_Rock"),
              L"StreamEnabled0=1\nStreamEnabled1=0\nStreamEnabled2=1\nStreamEnabled3=0\n"
              L"Pitch=3.0000\nTempo=0.0000\nRate=1.2500\nReverbAlgorithm=2\n"
              L"DSPEnabled0=0\nDSPEnabled1=1\nDSPEnabled2=0\nDSPEnabled3=0\nDSPEnabled4=0\nDSPEnabled5=1\n"
              L"DSPEnabled6=0\nDSPEnabled7=0\n"
              L"Param1=3.000000\nParam2=0.000000\nParam3=1.250000\nParam4=30.000000\nParam5=50.000000\n"
              L"Param6=50.000000\nParam7=1000.000000\nParam8=0.500000\nParam9=-10.000000\nParam10=-1000.000000\n"
              L"Param11=1.490000\nParam12=100.000000\nParam13=100.000000\nParam14=450.000000\nParam15=40.000000\n"
              L"Param16=30.000000\nParam17=0.000000\nParam18=0.000000\nParam19=0.000000\nParam20=0.000000\n"
              L"Param21=-20.000000\nParam22=4.000000\nParam23=20.000000\nParam24=200.000000\nParam25=0.000000\n"
              L"Param26=100.000000\nParam27=-40.000000\nParam28=50.000000\nParam29=0.000000\nParam30=100.000000\n"
              L"Param31=45.000000\nParam32=-90.000000\nParam33=0.000000\nParam34=1.000000\nParam35=0.000000\n"
              L"Param36=0.000000\nParam37=0.000000\n");
    EXPECT_EQ(Section(L"Presets"), L"Count=1\nName0=Rock\n");
    // An empty name is refused, and the list stays at one entry.
    EXPECT_FALSE(SaveEffectPreset(L""));
}

TEST_F(Presets, NamesDifferingOnlyInCaseAreOneEntry)
{
    ASSERT_TRUE(SaveEffectPreset(L"Rock"));
    ASSERT_TRUE(SaveEffectPreset(L"Jazz"));
    SetEffectValue(PARAM_PITCH, -2.0f);
    // The settings file's sections ignore case: "ROCK" is the same preset.
    ASSERT_TRUE(SaveEffectPreset(L"ROCK"));
    ASSERT_TRUE(SaveEffectPreset(L"Jazz"));
    EXPECT_EQ(Section(L"Presets"), L"Count=2\nName0=Rock\nName1=Jazz\n");
    SetEffectValue(PARAM_PITCH, 5.0f);
    // Loading "Rock" yields the -2 saved under "ROCK", so both spellings reached one section.
    ASSERT_TRUE(LoadEffectPreset(L"Rock"));
    EXPECT_EQ(gPitch, -2.0f);
    // A lowercase delete removes both the list entry and the section. Deleting again finds
    // nothing, and an empty name is refused.
    EXPECT_TRUE(DeleteEffectPreset(L"rock"));
    EXPECT_EQ(Section(L"Presets"), L"Count=1\nName0=Jazz\n");
    EXPECT_EQ(Section(L"Preset_Rock"), L"");
    EXPECT_FALSE(DeleteEffectPreset(L"Rock"));
    EXPECT_FALSE(DeleteEffectPreset(L""));
}

TEST_F(Presets, NamesTheSettingsFileTellsApartAreTwoPresets)
{
    // The file folds ASCII letters only: "CAFÉ" is a section of its own, and
    // its values must not hide behind the name "Café".
    SetEffectValue(PARAM_PITCH, 1.0f);
    ASSERT_TRUE(SaveEffectPreset(L"Café"));
    SetEffectValue(PARAM_PITCH, -3.0f);
    ASSERT_TRUE(SaveEffectPreset(L"CAFÉ"));
    // Both spellings are listed in save order, each with its own pitch.
    EXPECT_EQ(LoadPresetNames(), (std::vector<std::wstring>{L"Café", L"CAFÉ"}));
    for (auto [name, pitch] : {std::pair{L"Café", 1.0f}, std::pair{L"CAFÉ", -3.0f}}) {
        ASSERT_TRUE(LoadEffectPreset(name));
        EXPECT_EQ(gPitch, pitch) << std::wstring(name).size();
    }
    // Deleting the uppercase spelling leaves the other's entry and values untouched.
    EXPECT_TRUE(DeleteEffectPreset(L"CAFÉ"));
    EXPECT_EQ(LoadPresetNames(), (std::vector<std::wstring>{L"Café"}));
    EXPECT_TRUE(LoadEffectPreset(L"Café"));
    EXPECT_EQ(gPitch, 1.0f);
}

TEST_F(Presets, DeletingRenumbersTheRest)
{
    for (const wchar_t* name : {L"One", L"Two", L"Three", L"Four", L"Five"})
        ASSERT_TRUE(SaveEffectPreset(name));
    ASSERT_TRUE(DeleteEffectPreset(L"Three"));
    // Later entries move down one index: Four goes from Name3 to Name2, Five to Name3, and Count
    // drops from 5 to 4.
    EXPECT_EQ(Section(L"Presets"), L"Count=4\nName0=One\nName1=Two\nName2=Four\nName3=Five\n");
    EXPECT_EQ(LoadPresetNames(), (std::vector<std::wstring>{L"One", L"Two", L"Four", L"Five"}));
}

TEST_F(Presets, LoadingRestoresEverythingOntoThePlayingStream)
{
    SetEffectValue(PARAM_PITCH, 3.0f);
    SetEffectValue(PARAM_TEMPO, 20.0f);
    SetEffectValue(PARAM_ECHO_FEEDBACK, 70.0f);
    gEffectEnabled[FX_ECHO] = 1;
    gReverbAlgorithm = REVERB_FREEVERB;
    gStreamParamInCycle[1] = true;
    ASSERT_TRUE(SaveEffectPreset(L"Live"));

    // Everything else, and a stream playing without the echo.
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    gOutputStream = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, Silence, nullptr);
    SetDefaultEffectValues();
    gPitch = gTempo = 0.0f;
    gEffectEnabled[FX_ECHO] = 0;
    gReverbAlgorithm = REVERB_OFF;
    gStreamParamInCycle[1] = false;
    // The volume is selected here so the test can show that loading a preset leaves the selection
    // alone.
    gCurrentEffectParam = PARAM_VOLUME;
    SetEffectValue(PARAM_VOLUME, 0.6f);
    AttachEffectChain();
    // With the echo off, attaching adds no echo effect; a nonzero handle after loading proves that
    // loading attached it.
    ASSERT_EQ(gEchoFx, 0u);

    ASSERT_TRUE(LoadEffectPreset(L"Live"));
    EXPECT_EQ(gPitch, 3.0f);
    EXPECT_EQ(gTempo, 20.0f);
    EXPECT_TRUE(gStreamParamInCycle[1]);
    EXPECT_EQ(gReverbAlgorithm, REVERB_FREEVERB);
    EXPECT_NE(gReverbFx, 0u);
    ASSERT_NE(gEchoFx, 0u);
    BASS_BFX_ECHO4 echo{};
    ASSERT_TRUE(BASS_FXGetParameters(gEchoFx, &echo));
    // The saved feedback of 70 reaches the library's echo as 0.7.
    EXPECT_FLOAT_EQ(echo.fFeedback, 0.7f);
    EXPECT_FLOAT_EQ(gVolume, 0.6f);  // never part of a preset
    EXPECT_EQ(gCurrentEffectParam, PARAM_VOLUME);

    // A name without a section changes nothing.
    EXPECT_FALSE(LoadEffectPreset(L"Nothing"));
    EXPECT_FALSE(LoadEffectPreset(L""));
    EXPECT_EQ(gPitch, 3.0f);
    // Effects come off before the stream is freed, and the stream before the engine.
    DetachEffectChain();
    BASS_StreamFree(gOutputStream);
    gOutputStream = 0;
    BASS_Free();
}

TEST_F(Presets, ThePopupListsAtMostAHundredNames)
{
    HMENU menu = BuildPresetMenu();
    std::vector<Item> items = Items(menu);
    // With no names, the popup has three items: a grayed placeholder, a separator and the save
    // command.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, L"(No presets saved)");
    EXPECT_TRUE(items[0].grayed);
    EXPECT_TRUE(items[1].separator);
    EXPECT_EQ(items[2].id, UINT(IDM_PRESET_SAVE));
    EXPECT_EQ(items[2].text, L"&Save current as new preset...");
    DestroyMenu(menu);

    std::vector<std::wstring> names;
    // 101 names: one more than the popup shows.
    for (int i = 0; i < 101; ++i)
        names.push_back(L"P" + std::to_wstring(i));
    SavePresetNames(names);
    menu = BuildPresetMenu();
    items = Items(menu);
    // 104 items = 100 load items, a separator, the Delete submenu, a separator and the save item.
    // P100 gets no item.
    ASSERT_EQ(items.size(), 104u);
    EXPECT_EQ(items[0].id, UINT(IDM_PRESET_LOAD_FIRST));
    // Load ids run on from IDM_PRESET_LOAD_FIRST by position, so the hundredth item carries +99.
    EXPECT_EQ(items[99].id, UINT(IDM_PRESET_LOAD_FIRST + 99));
    EXPECT_EQ(items[99].text, L"P99");
    EXPECT_TRUE(items[100].separator);
    EXPECT_TRUE(items[101].submenu);
    EXPECT_EQ(items[101].text, L"&Delete preset");
    // The Delete submenu holds the same 100 names, with ids counted from IDM_PRESET_DELETE_FIRST.
    std::vector<Item> remove = Items(GetSubMenu(menu, 101));
    ASSERT_EQ(remove.size(), 100u);
    EXPECT_EQ(remove[5].id, UINT(IDM_PRESET_DELETE_FIRST + 5));
    EXPECT_EQ(remove[5].text, L"P5");
    EXPECT_TRUE(items[102].separator);
    EXPECT_EQ(items[103].id, UINT(IDM_PRESET_SAVE));
    DestroyMenu(menu);
    EXPECT_EQ(LoadPresetNames().size(), 101u);  // the others stay in the file
}

// A list edited by hand: its count is no reason to wait, and the names
// come in index order, empty ones left out.
TEST_F(Presets, AHandEditedCountListsTheNamesThere)
{
    // Count far exceeds the stored keys, and the keys come out of order. Name0 and Name12 are read
    // by index, while missing and empty names are skipped.
    SettingsReplaceSection(L"Presets",
                           {{L"Count", L"2000000000"}, {L"Name12", L"Late"}, {L"Name0", L"Calm"}, {L"Name3", L""}});
    EXPECT_EQ(LoadPresetNames(), (std::vector<std::wstring>{L"Calm", L"Late"}));
    HMENU menu = BuildPresetMenu();
    std::vector<Item> items = Items(menu);
    // 6 items = 2 load items, a separator, the Delete submenu, a separator and the save item.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].text, L"Calm");
    // Ids follow the position in the list, not the NameN index: Late, stored as Name12, gets
    // LOAD_FIRST+1.
    EXPECT_EQ(items[1].id, UINT(IDM_PRESET_LOAD_FIRST + 1));
    EXPECT_EQ(items[1].text, L"Late");
    DestroyMenu(menu);
}

TEST(PresetNames, WhatTheDialogKeeps)
{
    struct Case {
        const wchar_t* typed;
        const wchar_t* kept;
    } const cases[] = {
        {L"  Rock [live] = loud\t ", L"Rock _live_ _ loud"},
        {L"Plain", L"Plain"},
        {L" \t ", L""},
        {L"a\r\nb", L"a__b"},
    };
    // The cases show the rules. Whitespace is trimmed at both ends, inner spaces stay, '[' ']' '='
    // and each of CR and LF become '_', and a name of only whitespace becomes empty.
    for (const Case& c : cases)
        EXPECT_EQ(CleanPresetName(c.typed), c.kept) << c.typed;
    std::wstring longName(200, L'x');
    // A 200-character name is cut to 127 characters.
    EXPECT_EQ(CleanPresetName(longName).size(), 127u);
}
