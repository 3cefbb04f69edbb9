// The settings file: every key's default, clamp and written form, the
// Unicode file format, and keys that must never leak or inject.
#include <gtest/gtest.h>

#include <windows.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "foundation/localisation.h"
#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "foundation/profile.h"
#include "foundation/settings_file.h"
#include "foundation/settings.h"
#include "foundation/ytdlp_location.h"
#include "foundation/text.h"

namespace {

// Settings are read from and written to Velmora.ini beside the executable when there is no install
// marker, and InstalledCopyByMarker compares ResolveSettingsPath against this path.
std::wstring IniPath() { return GetExecutableFolder() + L"\\Velmora.ini"; }

// Writes the bytes exactly as given, with no byte order mark and no newline conversion, so each
// test controls the encoding the loader sees; trunc drops whatever the last save left.
void WriteRaw(const std::string& bytes)
{
    std::ofstream f(std::filesystem::path(IniPath()), std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Returns the file as raw bytes so tests can check its first two, the byte order mark that
// SaveSettings writes.
std::string ReadRaw()
{
    std::ifstream f(std::filesystem::path(IniPath()), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads one key back through the same profile reader the settings use. The <missing> default tells
// an absent key apart from one written as an empty string, as Recording/Template is in the table.
std::wstring Written(const wchar_t* section, const wchar_t* key)
{
    return ProfileGetString(section, key, L"<missing>", 2048, IniPath());
}

class SettingsFile : public ::testing::Test {
protected:
    // Each test starts with no settings file and no install marker. The marker is removed both as
    // a folder and as a file, because InstalledCopyByMarker creates it as a folder and either form
    // counts.
    void SetUp() override
    {
        DeleteFileW(IniPath().c_str());
        RemoveDirectoryW((GetExecutableFolder() + L"\\installed.txt").c_str());
        DeleteFileW((GetExecutableFolder() + L"\\installed.txt").c_str());
    }
    // Cleaning up the same way keeps a leftover file or marker from changing the next test's
    // defaults or settings path.
    void TearDown() override { SetUp(); }
};

// One case of the table: the raw ini text, a check on the globals after loading it, and the key
// whose saved form is compared. A null writtenBack skips that comparison.
struct Row {
    const char* ini;               // raw lines put into the file
    std::function<bool()> loaded;  // the globals after LoadSettings
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* writtenBack;
};

TEST_F(SettingsFile, RawValueToGlobalAndBack)
{
    // Volume is held as a fraction and written as a percentage, so 57 loads as 0.57 and saves as
    // 57. Without AllowAmplify=1 it is clamped to 0..1, so 250 becomes 1.0 and is saved as 100.
    // With AllowAmplify=1 the ceiling is 4.0, so 250 stays 2.5, and 99999999999 first saturates,
    // then clamps to 4.0 and is written as 400. Tempo and pitch are written with one decimal, so
    // -12.345 saves as -12.3; Rate is written with two.
    const Row rows[] = {
        {"[Playback]\nVolume=250\n", [] { return gVolume == 1.0f; }, L"Playback", L"Volume", L"100"},
        {"[Playback]\nAllowAmplify=1\nVolume=250\n", [] { return gVolume == 2.5f; }, L"Playback", L"Volume", L"250"},
        {"[Playback]\nVolume=-20\n", [] { return gVolume == 0.0f; }, L"Playback", L"Volume", L"0"},
        // Beyond the 32-bit range a number saturates instead of wrapping to
        // 0 (a silent start) or a negative value.
        {"[Playback]\nVolume=4294967295\n", [] { return gVolume == 1.0f; }, L"Playback", L"Volume", L"100"},
        {"[Playback]\nVolume=2147483648\n", [] { return gVolume == 1.0f; }, L"Playback", L"Volume", L"100"},
        {"[Playback]\nAllowAmplify=1\nVolume=99999999999\n", [] { return gVolume == 4.0f; }, L"Playback", L"Volume",
         L"400"},
        {"[Advanced]\nBufferSize=4294967296\n", [] { return gBufferSizeMs == 5000; }, L"Advanced", L"BufferSize",
         L"5000"},
        {"[Playback]\nVolume=57\n", [] { return std::abs(gVolume - 0.57f) < 1e-6; }, L"Playback", L"Volume", L"57"},
        {"[Playback]\nVolumeStep=50\n", [] { return gVolumeStep == 0.25f; }, L"Playback", L"VolumeStep", L"25"},
        {"[Playback]\nVolumeStep=0\n", [] { return gVolumeStep == 0.01f; }, L"Playback", L"VolumeStep", L"1"},
        {"[Playback]\nVolumeStep=-3\n", [] { return gVolumeStep == 0.01f; }, L"Playback", L"VolumeStep", L"1"},
        {"[Playback]\nTempo=300\n", [] { return gTempo == 200.0f; }, L"Playback", L"Tempo", L"200.0"},
        {"[Playback]\nTempo=-12.345\n", [] { return std::abs(gTempo + 12.345f) < 1e-4; }, L"Playback", L"Tempo",
         L"-12.3"},
        {"[Playback]\nPitch=abc\n", [] { return gPitch == 0.0f; }, L"Playback", L"Pitch", L"0.0"},
        {"[Playback]\nPitch=3.5xyz\n", [] { return gPitch == 3.5f; }, L"Playback", L"Pitch", L"3.5"},
        {"[Playback]\nRate=0\n", [] { return gRate == 0.25f; }, L"Playback", L"Rate", L"0.25"},
        {"[Playback]\nRate=1.5\n", [] { return gRate == 1.5f; }, L"Playback", L"Rate", L"1.50"},
        {"[Playback]\nRepeatMode=3\n", [] { return gRepeatMode == 0; }, L"Playback", L"RepeatMode", L"0"},
        {"[Playback]\nRepeatMode=-1\n", [] { return gRepeatMode == 0; }, L"Playback", L"RepeatMode", L"0"},
        {"[Playback]\nRepeatMode=2\n", [] { return gRepeatMode == 2; }, L"Playback", L"RepeatMode", L"2"},
        {"[Playback]\nRewindOnPauseMs=-500\n", [] { return gRewindOnPauseMs == 0; }, L"Playback", L"RewindOnPauseMs",
         L"0"},
        {"[Playback]\nRememberPosMinutes=-7\n", [] { return gRememberPosMinutes == -7; }, L"Playback",
         L"RememberPosMinutes", L"-7"},
        {"[Playback]\nShuffle=7\n", [] { return gShuffle; }, L"Playback", L"Shuffle", L"1"},
        {"[Playback]\nShuffle=+0\n", [] { return !gShuffle; }, L"Playback", L"Shuffle", L"0"},
        {"[Advanced]\nTempoAlgorithm=5\n", [] { return gTempoAlgorithm == 0; }, L"Advanced", L"TempoAlgorithm", L"0"},
        {"[Advanced]\nTempoAlgorithm=2\n", [] { return gTempoAlgorithm == 2; }, L"Advanced", L"TempoAlgorithm", L"2"},
        {"[Advanced]\nBufferSize=99999999999\n", [] { return gBufferSizeMs >= 100 && gBufferSizeMs <= 5000; },
         L"Advanced", L"BufferSize", nullptr},
        {"[Advanced]\nBufferSize=12\n", [] { return gBufferSizeMs == 100; }, L"Advanced", L"BufferSize", L"100"},
        {"[Advanced]\nUpdatePeriod=  250  \n", [] { return gUpdatePeriodMs == 250; }, L"Advanced", L"UpdatePeriod",
         L"250"},
        {"[Advanced]\nEQBassFreq=-40\n", [] { return gEqBassFreq == -40.0f; }, L"Advanced", L"EQBassFreq", L"-40.0"},
        // A decimal that is no number reads as text that is not one: 0, then
        // clamped. It is never kept, used or written back as such.
        {"[Playback]\nTempo=nan\n", [] { return gTempo == 0.0f; }, L"Playback", L"Tempo", L"0.0"},
        {"[Playback]\nTempo=inf\n", [] { return gTempo == 0.0f; }, L"Playback", L"Tempo", L"0.0"},
        {"[Playback]\nPitch=-inf\n", [] { return gPitch == 0.0f; }, L"Playback", L"Pitch", L"0.0"},
        {"[Playback]\nRate=-inf\n", [] { return gRate == 0.25f; }, L"Playback", L"Rate", L"0.25"},
        {"[Advanced]\nEQBassFreq=nan\n", [] { return gEqBassFreq == 0.0f; }, L"Advanced", L"EQBassFreq", L"0.0"},
        {"[Advanced]\nEQMidFreq=Infinity\n", [] { return gEqMidFreq == 0.0f; }, L"Advanced", L"EQMidFreq", L"0.0"},
        {"[SoundTouch]\nAAFilterLength=200\n", [] { return gSoundTouchAAFilterLength == 128; }, L"SoundTouch",
         L"AAFilterLength", L"128"},
        {"[SoundTouch]\nSequenceMs=-1\n", [] { return gSoundTouchSequenceMs == 0; }, L"SoundTouch", L"SequenceMs",
         L"0"},
        {"[Signalsmith]\nTonalityLimit=30000\n", [] { return gSignalsmithTonalityLimit == 20000; }, L"Signalsmith",
         L"TonalityLimit", L"20000"},
        {"[Effects]\nReverbAlgorithm=9\n", [] { return gReverbAlgorithm == 3; }, L"Effects", L"ReverbAlgorithm", L"3"},
        {"[Effects]\nRateStepMode=2\n", [] { return gRateStepMode == 0; }, L"Effects", L"RateStepMode", L"0"},
        {"[MIDI]\nMaxVoices=0\n", [] { return gMidiMaxVoices == 1; }, L"MIDI", L"MaxVoices", L"1"},
        {"[Recording]\nFormat=7\n", [] { return gRecordingFormat == 3; }, L"Recording", L"Format", L"3"},
        {"[Recording]\nBitrate=-5\n", [] { return gRecordingBitrate == -5; }, L"Recording", L"Bitrate", L"-5"},
        {"[Movement]\nCurrentSeek=12\n", [] { return gCurrentSeekUnit == 1; }, L"Movement", L"CurrentSeek", L"1"},
        {"[Movement]\nSeek5s=0\nSeek1m=1\nCurrentSeek=3\n", [] { return gCurrentSeekUnit == 4; }, L"Movement",
         L"CurrentSeek", L"4"},
        {"[Movement]\nSeek5s=0\nCurrentSeek=3\n", [] { return gCurrentSeekUnit == 1; }, L"Movement", L"CurrentSeek",
         L"1"},
        {"[Movement]\nSeek30s=1\nCurrentSeek=3\n", [] { return gCurrentSeekUnit == 3; }, L"Movement", L"CurrentSeek",
         L"3"},
        {"[Effects]\nTempo=0\nVolume=1\nCurrentEffect=2\n", [] { return gCurrentEffectSetting == 0; }, L"Effects",
         L"CurrentEffect", L"0"},
        {"[Effects]\nVolume=0\nRate=1\nCurrentEffect=0\n", [] { return gCurrentEffectSetting == 3; }, L"Effects",
         L"CurrentEffect", L"3"},
        {"[Effects]\nPitch=1\nCurrentEffect=1\n", [] { return gCurrentEffectSetting == 1; }, L"Effects",
         L"CurrentEffect", L"1"},
        {"[Video]\nVideoOutput=direct3d\n", [] { return gVideoOutput == L"direct3d"; }, L"Video", L"VideoOutput",
         L"direct3d"},
        {"[Recording]\nTemplate=\n", [] { return gRecordingTemplate.empty(); }, L"Recording", L"Template", L""},
        {"[General]\nLanguage=fr\n", [] { return gLanguageSetting == "fr" && gUiLanguage == "fr"; }, L"General",
         L"Language", L"fr"},
        {"[General]\nLanguage=de\n", [] { return gLanguageSetting == "de" && gUiLanguage == "en"; }, L"General",
         L"Language", L"de"},
        {"[General]\nLanguage=verylongvalue\n", [] { return gLanguageSetting == "verylon"; }, L"General", L"Language",
         L"verylon"},
    };
    // Calling SetUp for each row deletes the file the previous row saved, so each row loads only
    // its own lines and every other key falls back to its default.
    for (const Row& row : rows) {
        SetUp();
        WriteRaw(row.ini);
        LoadSettings();
        // Streaming row.ini names the failing row, since all rows share one test.
        EXPECT_TRUE(row.loaded()) << row.ini;
        // Saving after loading checks that the clamped value, not the raw text, is what reaches
        // the file: Shuffle=7 loads as true and is written as 1.
        SaveSettings();
        // The BufferSize=99999999999 row has no fixed written form; its loaded value only has to
        // fall within 100..5000.
        if (row.writtenBack) {
            EXPECT_EQ(Written(row.section, row.key), row.writtenBack) << row.ini;
        }
    }
}

// With no file, LoadSettings gives the defaults, and one save writes every listed key, including
// ones never set, such as the empty DeviceName.
TEST_F(SettingsFile, MissingFileGivesDefaultsAndSaveWritesEveryKey)
{
    LoadSettings();
    EXPECT_EQ(gVolume, 1.0f);
    EXPECT_EQ(gBufferSizeMs, 500);
    EXPECT_EQ(gRecordingTemplate, L"%Y-%m-%d_%H-%M-%S");
    EXPECT_TRUE(gAutoAdvance);
    SaveSettings();
    struct Expect {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Expect expected[] = {
        {L"Playback", L"DeviceName", L""},
        {L"Playback", L"RewindOnPauseMs", L"0"},
        {L"Playback", L"VolumeStep", L"2"},
        {L"Playback", L"Volume", L"100"},
        {L"Playback", L"Pitch", L"0.0"},
        {L"Playback", L"Tempo", L"0.0"},
        {L"Playback", L"Rate", L"1.00"},
        {L"Advanced", L"BufferSize", L"500"},
        {L"Advanced", L"UpdatePeriod", L"100"},
        {L"SoundTouch", L"AAFilterLength", L"32"},
        {L"SoundTouch", L"SequenceMs", L"82"},
        {L"SoundTouch", L"SeekWindowMs", L"28"},
        {L"SoundTouch", L"OverlapMs", L"8"},
        {L"SoundTouch", L"Algorithm", L"1"},
        {L"Speedy", L"NonlinearSpeedup", L"1"},
        {L"MIDI", L"MaxVoices", L"128"},
        {L"Advanced", L"EQBassFreq", L"50.0"},
        {L"Advanced", L"EQMidFreq", L"1000.0"},
        {L"Advanced", L"EQTrebleFreq", L"12000.0"},
        {L"Recording", L"Template", L"%Y-%m-%d_%H-%M-%S"},
        {L"Recording", L"Bitrate", L"192"},
        {L"Speech", L"Volume", L"1"},
        {L"Movement", L"Seek1s", L"0"},
        {L"Movement", L"Seek5s", L"1"},
        {L"Movement", L"Seek10t", L"0"},
        {L"Movement", L"ChapterSeek", L"1"},
        {L"Movement", L"CurrentSeek", L"1"},
        {L"Effects", L"Volume", L"1"},
        {L"Effects", L"Rate", L"0"},
        {L"Effects", L"CurrentEffect", L"0"},
        {L"Video", L"HardwareDecoding", L"1"},
        {L"Video", L"VideoOutput", L"gpu"},
        {L"YouTube", L"VideoMode", L"0"},
        {L"Playback", L"AllowMultipleInstances", L"0"},
    };
    // Written returns <missing> for any key the save left out, so this loop fails for an absent
    // key as well as for a wrong value.
    for (const Expect& e : expected)
        EXPECT_EQ(Written(e.section, e.key), e.value) << e.section << L"/" << e.key;
    // FF FE at the start is the UTF-16LE byte order mark, so a fresh save creates the file as
    // UTF-16LE rather than in the ANSI code page.
    std::string raw = ReadRaw();
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0xFE);
}

// An ANSI file is read through the code page and then converted to UTF-16LE on save, so values
// outside that code page survive a round trip.
TEST_F(SettingsFile, UnicodePathsSurviveAndAnsiFilesAreConverted)
{
    // An older file in the ANSI code page, with an accented value.
    WriteRaw("[Recording]\r\nPath=C:\\Musique\\\xE9t\xE9\r\n[Custom]\r\nKeep=me\r\n");
    // The single non-ASCII byte in the ANSI file has to arrive as the wide character the
    // expectation names, which shows the file is decoded through the code page.
    LoadSettings();
    EXPECT_EQ(gRecordingPath, L"C:\\Musique\\\x00E9t\x00E9");
    const std::wstring unicodePath = L"D:\\\x97F3\x697D\\\x041C\x0443\x0437\x044B\x043A\x0430";
    // These paths cannot be represented in a single-byte code page, so they come back only if the
    // saved file is Unicode.
    gRecordingPath = unicodePath;
    gSoundFontPath = L"E:\\\x30D5\x30A9\x30F3\x30C8.sf2";
    SaveSettings();
    std::string raw = ReadRaw();
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0xFF) << "the file was not converted to UTF-16LE";
    // Clearing the globals before reloading proves the values come back from the file rather than
    // staying in memory.
    gRecordingPath.clear();
    gSoundFontPath.clear();
    LoadSettings();
    EXPECT_EQ(gRecordingPath, unicodePath);
    EXPECT_EQ(gSoundFontPath, L"E:\\\x30D5\x30A9\x30F3\x30C8.sf2");
    // Sections the settings code does not know are kept through the conversion.
    EXPECT_EQ(Written(L"Custom", L"Keep"), L"me");
}

// A value containing a line break is cut at the first break when saved. The template keeps only %Y
// and the downloads path only C:\x, so the text after the break never becomes a [Playback] section
// or an AllowAmplify key.
TEST_F(SettingsFile, LineBreaksNeverInjectKeys)
{
    // Loading with no file gives the defaults first, so Volume 100 and AllowAmplify 0 below are
    // exactly what an injected line would have changed.
    LoadSettings();
    gRecordingTemplate = L"%Y\r\n[Playback]\r\nVolume=400";
    gDownloadsPath = L"C:\\x\nAllowAmplify=1";
    SaveSettings();
    EXPECT_EQ(Written(L"Recording", L"Template"), L"%Y");
    EXPECT_EQ(Written(L"Downloads", L"Path"), L"C:\\x");
    EXPECT_EQ(Written(L"Playback", L"AllowAmplify"), L"0");
    EXPECT_EQ(Written(L"Playback", L"Volume"), L"100");
}

// A key found in plain text loads as it is. It is then saved with a dpapi: prefix and without the
// plain text anywhere in the value, and the next load turns it back into the same key.
TEST_F(SettingsFile, ApiKeyIsStoredProtected)
{
    WriteRaw("[YouTube]\r\nApiKey=AIvtZiqtzTflIew837\r\n");
    LoadSettings();
    EXPECT_EQ(gYouTubeApiKey, L"AIvtZiqtzTflIew837");
    SaveSettings();
    std::wstring stored = Written(L"YouTube", L"ApiKey");
    // rfind from position 0 returns 0 only when the stored value starts with dpapi:.
    EXPECT_EQ(stored.rfind(L"dpapi:", 0), 0u) << "stored as " << WideToUtf8(stored);
    EXPECT_EQ(stored.find(L"AIvtZiqtzTflIew837"), std::wstring::npos);
    // The key is cleared first, so the reload has to recover it from the protected form.
    gYouTubeApiKey.clear();
    LoadSettings();
    EXPECT_EQ(gYouTubeApiKey, L"AIvtZiqtzTflIew837");
    // A damaged protected value reads as no key rather than as garbage.
    WriteRaw("[YouTube]\r\nApiKey=dpapi:!!notbase64\r\n");
    LoadSettings();
    EXPECT_EQ(gYouTubeApiKey, L"");
}

TEST_F(SettingsFile, BinaryGarbageGivesDefaults)
{
    // A fixed 5000-byte pattern, the same on every run, acts as a corrupt file. The loader must
    // still leave each checked value within its clamp range.
    std::string garbage;
    for (int i = 0; i < 5000; ++i)
        garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
    WriteRaw(garbage);
    LoadSettings();
    EXPECT_GE(gBufferSizeMs, 100);
    EXPECT_LE(gBufferSizeMs, 5000);
    EXPECT_GE(gVolume, 0.0f);
    EXPECT_LE(gVolume, 1.0f);
    // Saving replaces the garbage with a well-formed file, and that file gives back Volume as the
    // default 100.
    SaveSettings();
    LoadSettings();
    EXPECT_EQ(Written(L"Playback", L"Volume"), L"100");
}

// An installed.txt beside the executable moves the settings from the executable folder to a path
// elsewhere that ends in \Velmora\Velmora.ini.
TEST_F(SettingsFile, InstalledCopyByMarker)
{
    std::wstring marker = GetExecutableFolder() + L"\\installed.txt";
    EXPECT_FALSE(IsInstalledCopy());
    // Without the marker, the settings path is the one beside the executable.
    EXPECT_EQ(ResolveSettingsPath(), IniPath());
    ASSERT_TRUE(CreateDirectoryW(marker.c_str(), nullptr));  // a folder counts too
    EXPECT_TRUE(IsInstalledCopy());
    std::wstring installed = ResolveSettingsPath();
    EXPECT_NE(installed, IniPath());
    EXPECT_NE(installed.find(L"\\Velmora\\Velmora.ini"), std::wstring::npos) << WideToUtf8(installed);
    // Removing the marker switches back at once, so a true answer from IsInstalledCopy is not kept
    // between calls.
    RemoveDirectoryW(marker.c_str());
    EXPECT_FALSE(IsInstalledCopy());
}

// ParseProfileInt skips leading spaces, takes an optional sign and reads decimal digits up to the
// first other character, so 12abc gives 12 and 0x10 stops at x, giving 0. Values out of range
// saturate: 4294967295 gives 2147483647 rather than wrapping to -1. The lowest value is written as
// -2147483647 - 1 because 2147483648 on its own does not fit an int.
TEST(ProfileParsing, IntegersAsTheProfileReaderSeesThem)
{
    struct Case {
        const wchar_t* text;
        int value;
    };
    const Case cases[] = {{L"42", 42},
                          {L"-20", -20},
                          {L"+5", 5},
                          {L"  7", 7},
                          {L"12abc", 12},
                          {L"abc", 0},
                          {L"", 0},
                          {L"0x10", 0},
                          {L"-", 0},
                          {L"4294967295", 2147483647},
                          {L"2147483648", 2147483647},
                          {L"2147483647", 2147483647},
                          {L"-2147483648", -2147483647 - 1},
                          {L"-99999999999999999999", -2147483647 - 1},
                          {L"00000000000000000000042", 42}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseProfileInt(c.text), c.value) << WideToUtf8(c.text);
}

// ParseDecimal takes a dot as the decimal separator whatever the locale and stops at a comma, so
// 2,5 gives 2. It also stops at an exponent, so 1e999 gives 1. Every NaN or infinity spelling
// gives 0.
TEST(ProfileParsing, DecimalsUseADotWhateverTheLocale)
{
    struct Case {
        const wchar_t* text;
        double value;
    };
    const Case cases[] = {
        {L"1.5", 1.5}, {L"-0.25", -0.25}, {L"+3", 3},       {L"2,5", 2},    {L"abc", 0},
        {L" 7.0x", 7}, {L"nan", 0},       {L"-nan", 0},     {L"NaN(1)", 0}, {L"inf", 0},
        {L"+inf", 0},  {L"-inf", 0},      {L"INFINITY", 0}, {L"1e999", 1},  {L"123456.75", 123456.75}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.value) << WideToUtf8(c.text);
    // A 3 followed by 38 zeros is 3e38, which lies inside the float range and comes back exactly.
    // 4e38 is past FLT_MAX, so it is clamped to the largest finite float of its sign instead of
    // becoming infinite.
    EXPECT_EQ(ParseDecimal(L"3" + std::wstring(38, L'0')), 3e38);
    EXPECT_EQ(ParseDecimal(L"4" + std::wstring(38, L'0')), FLT_MAX) << "beyond a float, which would be infinite";
    EXPECT_EQ(ParseDecimal(L"-4" + std::wstring(38, L'0')), -FLT_MAX);
}

// Numbered keys as a loop over 0 .. count - 1 would find them, whatever the
// count says: only the keys there are cost anything.
TEST_F(SettingsFile, NumberedKeysAreTheOnesThereInIndexOrder)
{
    // Each case writes one file and asks for keys Item0 to Item(count - 1) of section S with a
    // value buffer of 6. The result lists values in index order, skips missing indexes and never
    // includes an index at or beyond the count.
    struct Case {
        const char* what;
        const char* ini;
        int count;
        std::vector<std::wstring> values;
    } const cases[] = {
        {"in order", "[S]\nItem0=a\nItem1=b\n", 2, {L"a", L"b"}},
        {"beyond the count", "[S]\nItem0=a\nItem1=b\nItem2=c\n", 2, {L"a", L"b"}},
        {"gaps close up", "[S]\nItem3=d\nItem0=a\n", 5, {L"a", L"d"}},
        {"index order, not file order", "[S]\nItem2=c\nItem10=k\nItem1=b\n", 11, {L"b", L"c", L"k"}},
        {"names ignore case, the first of two equal keys", "[S]\nITEM1=first\nitem1=second\n", 2, {L"first"}},
        {"no leading zeros, signs or other names",
         "[S]\nItem01=x\nItem-1=x\nItem=x\nItemA=x\nItem1x=x\nOther0=x\nItem1=b\n",
         2,
         {L"b"}},
        {"quotes and the buffer as for one key", "[S]\nItem0=\"abcdefgh\"\n", 1, {L"abcde"}},
        {"an empty value is there", "[S]\nItem0=\nItem1=b\n", 2, {L"", L"b"}},
        {"a count edited by hand", "[S]\nItem1999999999=z\nItem0=a\nItem2000000000=y\n", 2000000000, {L"a", L"z"}},
        {"no count", "[S]\nItem0=a\n", 0, {}},
        {"a negative count", "[S]\nItem0=a\n", -5, {}},
        {"no section", "[Other]\nItem0=a\n", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw(c.ini);
        // The file just written is loaded before the lookup; WriteRaw truncates, so each case sees
        // only its own lines.
        LoadSettingsFile(IniPath());
        // In the hand-edited case, Item1999999999 is below the count of 2000000000 and is
        // returned, while Item2000000000 equals the count and is dropped. The quoted eight-letter
        // value comes back as abcde: its quotes are removed and the buffer of 6 leaves five
        // characters.
        EXPECT_EQ(SettingsGetNumbered(L"S", L"Item", c.count, 6), c.values);
    }
}

// Creates an empty yt-dlp.exe in a temporary folder and makes that folder the current directory.
// Detection must ignore PATH entries that resolve against it, namely '.', an empty entry and a
// relative folder, but must find the same folder when an absolute, quoted PATH entry names it.
TEST(YtdlpDetection, NeverFromTheCurrentDirectory)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring dir = std::wstring(temp) + L"velmora-ytdlp-test";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring planted = dir + L"\\yt-dlp.exe";
    HANDLE h = CreateFileW(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // 32768 characters is the largest environment value Windows allows, so the whole PATH is kept
    // and can be restored afterwards.
    wchar_t oldPath[32768];
    GetEnvironmentVariableW(L"PATH", oldPath, 32768);
    wchar_t oldDir[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, oldDir);
    SetCurrentDirectoryW(dir.c_str());

    SetEnvironmentVariableW(L"PATH", L".;;relative\\bin;C:\\windows");
    EXPECT_EQ(DetectYtdlpPath(), L"");
    SetEnvironmentVariableW(L"PATH", (L"C:\\windows;\"" + dir + L"\"").c_str());
    EXPECT_EQ(DetectYtdlpPath(), planted);

    // The current directory and PATH are restored before the planted file is removed, so later
    // tests do not search the temporary folder.
    SetCurrentDirectoryW(oldDir);
    SetEnvironmentVariableW(L"PATH", oldPath);
    DeleteFileW(planted.c_str());
    RemoveDirectoryW(dir.c_str());
}

}  // namespace
