// uses: desktop_and_sink
// Effect settings, recent files and the saved playlist in a real settings
// file (the test's own Velmora.ini beside its executable).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/profile.h"
#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/playlist.h"
#include "playback/recent_files.h"
#include "playback/player_streams.h"
#include "playback/saved_state.h"
#include "shell/user_state.h"

namespace {

// Each test starts from a deleted settings file and from reset effect, recent-file and playlist
// globals. These globals live for the whole test process, so values from an earlier test would
// otherwise carry over.
class SavedState : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = ResolveSettingsPath();
        DeleteFileW(file_.c_str());
        // The settings document is loaded from the file that was just deleted, so nothing from an
        // earlier test or run is read back.
        LoadSettingsFile(file_);
        gOutputStream = 0;
        gAllowAmplify = false;
        gReverbAlgorithm = REVERB_OFF;
        for (auto& on : gEffectEnabled)
            on = 0;
        SetDefaultEffectValues();
        gRecentFiles.clear();
        ReplacePlaylist({});
        SetCurrentIndex(-1);
        gConvolutionIrPath.clear();
    }
    // Removes the file the test wrote beside the executable.
    void TearDown() override { DeleteFileW(file_.c_str()); }
    // What the file on the disk holds.
    std::wstring Get(const wchar_t* section, const wchar_t* key)
    {
        // Reads the file on the disk, not the settings document in memory. The "<missing>" default
        // tells an absent key apart from an empty value, and values are read up to 2048
        // characters.
        return ProfileGetString(section, key, L"<missing>", 2048, file_);
    }
    // A key as a saved file would hold it.
    void Put(const wchar_t* section, const wchar_t* key, const wchar_t* value)
    {
        // Writes only into the settings document in memory. A load reads it from there, and it
        // reaches the disk only through Commit.
        SettingsSetString(section, key, value);
    }
    // What the writers put into the settings document goes to the disk.
    void Commit() { ASSERT_TRUE(CommitSettingsFile()); }
    std::wstring file_;
};

}  // namespace

TEST_F(SavedState, EffectSettingsAndRecentFilesSurviveARestart)
{
    // Reverb is never passed to SetEffectEnabled. The expected Reverb=1 below and the reloaded
    // FX_REVERB rest on the algorithm alone.
    gReverbAlgorithm = REVERB_DX8;
    SetEffectEnabled(FX_ECHO, true);
    SetEffectEnabled(FX_STEREO_WIDTH, true);
    SetEffectEnabled(FX_SPATIAL_AUDIO, true);
    // Non-ASCII characters check that the path is written and read back intact.
    gConvolutionIrPath = L"C:\\Impulses\\Hall \x00e9t\x00e9.wav";
    SetEffectValue(PARAM_DX8_REVERB_HF_RATIO, 0.123f);
    SetEffectValue(PARAM_ECHO_DELAY, 750.0f);
    SetEffectValue(PARAM_EQ_BASS, -4.5f);
    SetEffectValue(PARAM_STEREO_WIDTH, 140.0f);
    SetEffectValue(PARAM_SPATIAL_ROTATION, -35.0f);
    gRecentFiles = {L"C:\\Music\\new.mp3", L"C:\\Music\\\x0436.flac", L"D:\\old.wav"};
    WriteEffectSettingsAndRecentFiles();
    Commit();

    // Values are written with two decimals, but the HF ratio keeps three (0.123). Parameters the
    // test never set show their defaults, such as ReverbMix 30.00 and DX8ReverbTime 1000.00. File3
    // is missing because only three recent files exist.
    struct Key {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } const written[] = {
        {L"DSPEffects", L"Reverb", L"1"},
        {L"DSPEffects", L"Echo", L"1"},
        {L"DSPEffects", L"EQ", L"0"},
        {L"DSPEffects", L"Compressor", L"0"},
        {L"DSPEffects", L"StereoWidth", L"1"},
        {L"DSPEffects", L"CenterCancel", L"0"},
        {L"DSPEffects", L"Convolution", L"0"},
        {L"DSPEffects", L"ConvolutionIR", L"C:\\Impulses\\Hall \x00e9t\x00e9.wav"},
        {L"DSPEffects", L"SpatialAudio", L"1"},
        {L"DSPParams", L"ReverbMix", L"30.00"},
        {L"DSPParams", L"DX8ReverbHFRatio", L"0.123"},
        {L"DSPParams", L"DX8ReverbTime", L"1000.00"},
        {L"DSPParams", L"I3DL2DecayTime", L"1.49"},
        {L"DSPParams", L"EchoDelay", L"750.00"},
        {L"DSPParams", L"EQBass", L"-4.50"},
        {L"DSPParams", L"StereoWidth", L"140.00"},
        {L"DSPParams", L"SpatialRotation", L"-35.00"},
        {L"DSPParams", L"SpatialRearCenter", L"1.00"},
        {L"DSPParams", L"SpatialZ", L"0.00"},
        {L"RecentFiles", L"File0", L"C:\\Music\\new.mp3"},
        {L"RecentFiles", L"File1", L"C:\\Music\\\x0436.flac"},
        {L"RecentFiles", L"File2", L"D:\\old.wav"},
        {L"RecentFiles", L"File3", L"<missing>"},
    };
    for (const Key& k : written)
        EXPECT_EQ(Get(k.section, k.key), k.value) << k.section << " " << k.key;
    EXPECT_EQ(Get(L"DSPParams", L"Volume"), L"<missing>");  // the stream values are [Playback] keys

    // A fresh start: defaults first, then the file.
    gReverbAlgorithm = REVERB_DX8;  // loaded by the settings file itself
    for (auto& on : gEffectEnabled)
        on = 0;
    SetDefaultEffectValues();
    gRecentFiles.clear();
    gConvolutionIrPath.clear();
    LoadEffectSettingsAndRecentFiles();
    EXPECT_TRUE(IsEffectEnabled(FX_REVERB));
    EXPECT_TRUE(IsEffectEnabled(FX_ECHO));
    EXPECT_FALSE(IsEffectEnabled(FX_EQ));
    EXPECT_TRUE(IsEffectEnabled(FX_STEREO_WIDTH));
    EXPECT_TRUE(IsEffectEnabled(FX_SPATIAL_AUDIO));
    EXPECT_EQ(gConvolutionIrPath, L"C:\\Impulses\\Hall \x00e9t\x00e9.wav");
    // 0.123 has no exact float form, so it is compared with FLOAT_EQ. 750, -4.5, 140 and -35 are
    // exact and are compared with EQ.
    EXPECT_FLOAT_EQ(GetEffectValue(PARAM_DX8_REVERB_HF_RATIO), 0.123f);
    EXPECT_EQ(GetEffectValue(PARAM_ECHO_DELAY), 750.0f);
    EXPECT_EQ(GetEffectValue(PARAM_EQ_BASS), -4.5f);
    EXPECT_EQ(GetEffectValue(PARAM_STEREO_WIDTH), 140.0f);
    EXPECT_EQ(GetEffectValue(PARAM_SPATIAL_ROTATION), -35.0f);
    EXPECT_EQ(gRecentFiles,
              (std::vector<std::wstring>{L"C:\\Music\\new.mp3", L"C:\\Music\\\x0436.flac", L"D:\\old.wav"}));
}

// Each case writes a bad or absent text and states the value the load must give. "abc" gives 0.
// 99999999 is clamped to 90 and -5000 to 1. "nan" reads as 0 and is then clamped to 1. "inf" gives
// 0, not the top of the range. Leading spaces before -7.25 are accepted.
TEST_F(SavedState, DamagedOrMissingValuesAreClampedOrDefault)
{
    struct Case {
        const wchar_t* key;
        const wchar_t* text;  // null: key missing
        int id;
        float value;
    } const cases[] = {
        {L"EchoMix", L"abc", PARAM_ECHO_MIX, 0.0f},                  // not a number reads as 0
        {L"EchoDelay", nullptr, PARAM_ECHO_DELAY, 300.0f},           // missing: the default
        {L"EchoFeedback", L"99999999", PARAM_ECHO_FEEDBACK, 90.0f},  // absurd: clamped
        {L"DX8ReverbTime", L"-5000", PARAM_DX8_REVERB_TIME, 1.0f},
        {L"DX8ReverbHFRatio", L"7", PARAM_DX8_REVERB_HF_RATIO, 0.999f},
        {L"CompRatio", L"nan", PARAM_COMP_RATIO, 1.0f},  // no number: 0, then clamped
        {L"EQBass", L"inf", PARAM_EQ_BASS, 0.0f},        // not the top of the range
        {L"EQPreamp", L"12.5", PARAM_EQ_PREAMP, 0.0f},
        {L"I3DL2Room", L"-1234.5", PARAM_I3DL2_ROOM, -1234.5f},
        {L"SpatialX", L"  -7.25", PARAM_SPATIAL_X, -7.25f},
    };
    for (const Case& c : cases)
        if (c.text)
            Put(L"DSPParams", c.key, c.text);
    // Set to 999 first, so the expected 300 shows that a missing key restores the default instead
    // of keeping the current value.
    SetEffectValue(PARAM_ECHO_DELAY, 999.0f);  // a missing key resets it
    // 42 is no known algorithm, and the load turns it into REVERB_OFF.
    gReverbAlgorithm = 42;                     // absurd algorithm in [Effects]
    LoadEffectSettingsAndRecentFiles();
    for (const Case& c : cases) {
        EXPECT_EQ(GetEffectValue(c.id), c.value) << c.key;
    }
    EXPECT_EQ(gReverbAlgorithm, REVERB_OFF);
    // No DSPEffects key was put, so every slot must read as off.
    for (int slot = 0; slot < kEffectSlotCount; ++slot)
        EXPECT_FALSE(IsEffectEnabled(slot)) << slot;  // missing keys are off
}

TEST_F(SavedState, RecentFilesCloseGapsAndAreRewrittenFromFile0)
{
    // Only File3 is present. The load closes the gap to a one-entry list, and the write that
    // follows puts it at File0 and removes File3.
    Put(L"RecentFiles", L"File3", L"C:\\only.mp3");
    LoadEffectSettingsAndRecentFiles();
    EXPECT_EQ(gRecentFiles, (std::vector<std::wstring>{L"C:\\only.mp3"}));
    WriteEffectSettingsAndRecentFiles();
    Commit();
    EXPECT_EQ(Get(L"RecentFiles", L"File0"), L"C:\\only.mp3");
    EXPECT_EQ(Get(L"RecentFiles", L"File3"), L"<missing>");

    gRecentFiles.clear();
    // Twelve entries are written, but only File0 to File9 reach the file.
    for (int i = 0; i < 12; ++i)
        gRecentFiles.push_back(L"C:\\f" + std::to_wstring(i) + L".mp3");
    WriteEffectSettingsAndRecentFiles();
    Commit();
    EXPECT_EQ(Get(L"RecentFiles", L"File9"), L"C:\\f9.mp3");
    EXPECT_EQ(Get(L"RecentFiles", L"File10"), L"<missing>");
    // A line break in a path cannot inject keys.
    gRecentFiles = {L"C:\\a.mp3\r\n[State]\r\nLastFile=evil"};
    WriteEffectSettingsAndRecentFiles();
    Commit();
    EXPECT_EQ(Get(L"State", L"LastFile"), L"<missing>");
}

TEST_F(SavedState, PlaylistStateIsWrittenOnlyWhenRemembered)
{
    ReplacePlaylist({L"C:\\a.mp3", L"C:\\b.mp3", L"http://radio.example/live"});
    SetCurrentIndex(1);
    // A stale Track7 key disappears after either kind of save, so the save clears the Playlist
    // section.
    Put(L"Playlist", L"Track7", L"stale");

    // With remembering off, the State keys are still written, as an empty file name and zero
    // values. A restore then leaves the playlist empty.
    gRememberState = false;
    SavePlaybackState();
    Commit();
    EXPECT_EQ(Get(L"State", L"LastFile"), L"");
    EXPECT_EQ(Get(L"State", L"LastPosition"), L"0");
    EXPECT_EQ(Get(L"State", L"TrackCount"), L"0");
    EXPECT_EQ(Get(L"State", L"CurrentTrack"), L"0");
    EXPECT_EQ(Get(L"Playlist", L"Track7"), L"<missing>");
    ReplacePlaylist({});
    RestorePlaybackState();
    EXPECT_TRUE(gPlaylist.empty());

    ReplacePlaylist({L"C:\\a.mp3", L"C:\\b.mp3", L"http://radio.example/live"});
    SetCurrentIndex(1);
    gRememberState = true;
    SavePlaybackState();
    Commit();
    EXPECT_EQ(Get(L"State", L"TrackCount"), L"3");
    EXPECT_EQ(Get(L"Playlist", L"Track0"), L"C:\\a.mp3");
    EXPECT_EQ(Get(L"Playlist", L"Track2"), L"http://radio.example/live");
    EXPECT_EQ(Get(L"State", L"CurrentTrack"), L"1");
    EXPECT_EQ(Get(L"State", L"LastFile"), L"C:\\b.mp3");
    // A remembered position uses two decimals (0.00), while the not-remembered and
    // no-current-entry cases write a bare 0.
    EXPECT_EQ(Get(L"State", L"LastPosition"), L"0.00");  // nothing open

    // With no current entry, even a remembered state stores no last file.
    SetCurrentIndex(-1);
    SavePlaybackState();
    Commit();
    EXPECT_EQ(Get(L"State", L"LastFile"), L"");
    EXPECT_EQ(Get(L"State", L"LastPosition"), L"0");
    // SetUp does not reset this flag, so the test switches it back itself.
    gRememberState = false;
}
