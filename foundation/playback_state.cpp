// What survives a restart beyond the plain settings: effect switches and
// values, recent files, the playlist with its position (RememberState) and
// per-file resume positions (in the database). UI thread.
#include "foundation/playback_state.h"

#include <cwchar>

#include "foundation/database.h"
#include "foundation/profile.h"
#include "foundation/settings.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/media_open.h"
#include "playback/playlist.h"
#include "playback/stream_globals.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/transport.h"
#include "shell/status_bar.h"

namespace {

// [DSPEffects] keys of the effect switches, indexed by slot. Loading and writing both pair slot i
// with entry i, so the order here must follow the slot numbering.
const wchar_t* const kSlotKeys[kEffectSlotCount] = {L"Reverb",       L"Echo",         L"EQ",          L"Compressor",
                                                    L"StereoWidth",  L"CenterCancel", L"Convolution", L"SpatialAudio"};

// [DSPParams] keys of the parameters 4..37, in id order.
const wchar_t* const kParamKeys[kEffectParamCount - 4] = {
    L"ReverbMix",       L"ReverbRoom",      L"ReverbDamp",     L"DX8ReverbTime",   L"DX8ReverbHFRatio",
    L"DX8ReverbMix",    L"I3DL2Room",       L"I3DL2DecayTime", L"I3DL2Diffusion",  L"I3DL2Density",
    L"EchoDelay",       L"EchoFeedback",    L"EchoMix",        L"EQPreamp",        L"EQBass",
    L"EQMid",           L"EQTreble",        L"CompThreshold",  L"CompRatio",       L"CompAttack",
    L"CompRelease",     L"CompGain",        L"StereoWidth",    L"CenterCancel",    L"ConvolutionMix",
    L"ConvolutionGain", L"SpatialBlend",    L"SpatialWidth",   L"SpatialRotation", L"SpatialMode",
    L"SpatialRearCenter", L"SpatialX",      L"SpatialY",       L"SpatialZ",
};

// A damaged file could claim any number of playlist entries; reading stops
// well before that could hang the start.
constexpr int kMaxRestoredTracks = 100000;
// Reading also stops after this many Track keys in a row are missing or empty. Any present key
// resets the run, so gaps shorter than this are skipped without ending the list.
constexpr int kMaxMissingRun = 1000;

// Formats one number with a printf-style format into at most 31 characters. That is ample for the
// "%.2f" and "%.3f" values written here.
std::wstring Format(const wchar_t* format, double value)
{
    wchar_t text[32];
    swprintf(text, 32, format, value);
    return text;
}

// Decimal text of a count or an index, for the [State] keys.
std::wstring FormatInt(long long value)
{
    wchar_t text[32];
    swprintf(text, 32, L"%lld", value);
    return text;
}

// The active tempo processor of an open stream, or null.
TempoProcessor* ActiveProcessor()
{
    // A zero minute threshold turns resume positions off entirely. No open stream means there is
    // nothing to measure, so the database is never consulted in either case.
    if (gRememberPosMinutes == 0 || gOutputStream == 0)
        return nullptr;
    TempoProcessor* processor = GetTempoProcessor();
    return processor && processor->IsActive() ? processor : nullptr;
}

// Compares the stream length with the threshold in seconds. With gRememberPosMinutes = 10 the
// stream must last at least 600. The length is handed back so the caller can also bound the saved
// position.
bool LongEnough(TempoProcessor* processor, double* length)
{
    *length = processor->GetLength();
    return *length >= double(gRememberPosMinutes) * 60.0;
}

}  // namespace

// Each key is read through ProfileGetString or ProfileGetInt, which read the file from disk on
// every call, not the loaded settings document. Parameters below id 4 are not kept in [DSPParams].
void LoadEffectSettingsAndRecentFiles()
{
    std::wstring file = ResolveSettingsPath();
    // A reverb algorithm outside the known ones is off rather than anything undefined.
    if (gReverbAlgorithm < REVERB_OFF || gReverbAlgorithm > REVERB_I3DL2)
        gReverbAlgorithm = REVERB_OFF;
    for (int slot = 0; slot < kEffectSlotCount; ++slot)
        SetEffectEnabled(slot, ProfileGetInt(L"DSPEffects", kSlotKeys[slot], 0, file) != 0);
    // A buffer of 260 keeps at most 259 characters of the impulse-response path.
    gConvolutionIrPath = ProfileGetString(L"DSPEffects", L"ConvolutionIR", L"", 260, file);
    if (!gConvolutionIrPath.empty()) {
        // The impulse response is loaded only when a path is stored and the convolution engine
        // exists. Otherwise only the path is kept.
        if (ConvolutionReverb* engine = GetConvolutionReverb())
            LoadImpulseResponse(engine, gConvolutionIrPath.c_str());
    }
    for (int id = 4; id < kEffectParamCount; ++id) {
        // A missing or empty key keeps the parameter's default. A key holding text that is not a
        // number gives 0 through ParseDecimal, not the default.
        float value = FindEffectParameter(id)->defaultValue;
        std::wstring text = ProfileGetString(L"DSPParams", kParamKeys[id - 4], L"", 32, file);
        if (!text.empty())
            value = float(ParseDecimal(text));
        SetEffectValue(id, value);  // clamps what the file holds
    }
    // Ten slots, File0 to File9, are read in order and empty ones are skipped, so the list closes
    // up. With only File0 and File2 present, two entries result.
    gRecentFiles.clear();
    for (int i = 0; i < 10; ++i) {
        wchar_t key[16];
        swprintf(key, 16, L"File%d", i);
        std::wstring path = ProfileGetString(L"RecentFiles", key, L"", 260, file);
        if (!path.empty())
            gRecentFiles.push_back(path);
    }
}

// Writes through the profile functions into the file given, not into the in-memory settings
// document.
void WriteEffectSettingsAndRecentFiles(const std::wstring& file)
{
    for (int slot = 0; slot < kEffectSlotCount; ++slot) {
        if (slot == FX_SPATIAL_AUDIO)
            ProfileWriteString(L"DSPEffects", L"ConvolutionIR", gConvolutionIrPath, file);
        ProfileWriteString(L"DSPEffects", kSlotKeys[slot], IsEffectEnabled(slot) ? L"1" : L"0", file);
    }
    for (int id = 4; id < kEffectParamCount; ++id) {
        // Only the DX8 reverb HF ratio keeps three decimals. For example 0.456 is written as
        // "0.456", where "%.2f" would give "0.46".
        const wchar_t* format = id == PARAM_DX8_REVERB_HF_RATIO ? L"%.3f" : L"%.2f";
        ProfileWriteString(L"DSPParams", kParamKeys[id - 4], Format(format, GetEffectValue(id)), file);
    }
    // The section is written with an empty text before the keys. Otherwise File keys left from an
    // earlier, longer list could outlive it.
    ProfileWriteSection(L"RecentFiles", L"", file);
    for (size_t i = 0; i < gRecentFiles.size() && i < 10; ++i) {
        wchar_t key[16];
        swprintf(key, 16, L"File%zu", i);
        ProfileWriteString(L"RecentFiles", key, gRecentFiles[i], file);
    }
}

// With gRememberState off nothing is touched, not even the playlist. Otherwise the playlist is
// rebuilt from [Playlist], or from LastFile alone when that is empty, and the current item is
// opened and sought to its saved position.
void RestorePlaybackState()
{
    if (!gRememberState)
        return;
    std::wstring file = ResolveSettingsPath();
    // TrackCount and CurrentTrack live in [State]; the tracks themselves are in [Playlist].
    int count = ProfileGetInt(L"State", L"TrackCount", 0, file);
    int current = ProfileGetInt(L"State", L"CurrentTrack", 0, file);
    gPlaylist.clear();
    std::wstring item;
    if (count > 0) {
        if (count > kMaxRestoredTracks)
            count = kMaxRestoredTracks;
        int missing = 0;
        for (int i = 0; i < count && missing < kMaxMissingRun; ++i) {
            wchar_t key[24];
            swprintf(key, 24, L"Track%d", i);
            std::wstring track = ProfileGetString(L"Playlist", key, L"", 2048, file);
            // Counts consecutive empty keys for the kMaxMissingRun cut-off; a found track resets
            // it.
            missing = track.empty() ? missing + 1 : 0;
            if (!track.empty())
                gPlaylist.push_back(track);
        }
    }
    if (!gPlaylist.empty()) {
        // An out-of-range index falls back to the first entry. CurrentTrack = 5 with three
        // restored tracks opens track 0.
        if (current < 0 || current >= int(gPlaylist.size()))
            current = 0;
        gCurrentIndex = current;
        item = gPlaylist[size_t(current)];
    } else {
        // With no playlist, the last single file becomes a one-entry playlist. With no last file
        // either, the playlist stays empty and nothing opens.
        item = ProfileGetString(L"State", L"LastFile", L"", 2048, file);
        if (item.empty())
            return;
        gPlaylist.push_back(item);
        gCurrentIndex = 0;
    }
    // A file that fails to open, or a live stream that cannot seek, ends the restore without using
    // LastPosition.
    if (!OpenMediaFile(item.c_str()) || gIsLiveStream)
        return;
    // A missing or unreadable position parses as 0, and zero or negative positions leave playback
    // at the start.
    double position = ParseDecimal(ProfileGetString(L"State", L"LastPosition", L"0", 32, file));
    if (position > 0.0)
        SeekTo(position);
}

// [Playlist] is written with an empty text first, so tracks beyond the new count do not remain.
// With gRememberState off, the [State] keys are reset so a later restore finds nothing to open.
void SavePlaybackState()
{
    std::wstring file = ResolveSettingsPath();
    ProfileWriteSection(L"Playlist", L"", file);
    if (gRememberState) {
        ProfileWriteString(L"State", L"TrackCount", FormatInt((long long)gPlaylist.size()), file);
        for (size_t i = 0; i < gPlaylist.size(); ++i) {
            wchar_t key[32];
            swprintf(key, 32, L"Track%zu", i);
            ProfileWriteString(L"Playlist", key, gPlaylist[i], file);
        }
        ProfileWriteString(L"State", L"CurrentTrack", FormatInt(gCurrentIndex), file);
        // An index outside the playlist writes an empty LastFile and position 0, so no stale file
        // is opened on the next start.
        if (gCurrentIndex >= 0 && gCurrentIndex < int(gPlaylist.size())) {
            ProfileWriteString(L"State", L"LastFile", gPlaylist[size_t(gCurrentIndex)], file);
            ProfileWriteString(L"State", L"LastPosition", Format(L"%.2f", GetPlaybackPosition()), file);
        } else {
            ProfileWriteString(L"State", L"LastFile", L"", file);
            ProfileWriteString(L"State", L"LastPosition", L"0", file);
        }
    } else {
        ProfileWriteString(L"State", L"LastFile", L"", file);
        ProfileWriteString(L"State", L"LastPosition", L"0", file);
        ProfileWriteString(L"State", L"TrackCount", L"0", file);
        ProfileWriteString(L"State", L"CurrentTrack", L"0", file);
    }
}

// Returns 0 to mean "from the start". That happens when resume is off, the stream is shorter than
// the threshold, or the stored position is not strictly inside the stream. With a length of 3600,
// a saved 3600 also gives 0.
double GetResumePosition(const std::wstring& path)
{
    TempoProcessor* processor = ActiveProcessor();
    double length = 0.0;
    if (!processor || !LongEnough(processor, &length))
        return 0.0;
    double saved = DbGetFilePosition(path);
    return saved > 0.0 && saved < length ? saved : 0.0;
}

// Streams shorter than the threshold leave their stored position in the database untouched rather
// than clearing it.
void SaveResumePosition(const std::wstring& path)
{
    TempoProcessor* processor = ActiveProcessor();
    double length = 0.0;
    if (processor && LongEnough(processor, &length))
        DbSaveFilePosition(path, processor->GetPosition());
}
