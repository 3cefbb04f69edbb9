/*
 * Moves effect settings, recent files and the playlist state between the settings document and the
 * program. [DSPEffects] holds a switch per effect slot and the impulse-response path, and
 * [DSPParams] holds the parameters from id 4 on by name. Loading sets the values through
 * SetEffectValue and ends with LoadRecentFiles, and writing ends with WriteRecentFiles.
 * ReadSavedPlaybackState builds a SavedPlaybackState from [State] and [Playlist] and falls back to
 * the single LastFile. SavePlaybackState writes the same keys from gPlaylist, gCurrentIndex and
 * PlaceOfEntry, or resets them when RememberState is off.
 */
#include "playback/saved_state.h"

#include <algorithm>
#include <cwchar>

#include "foundation/profile.h"
#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/playlist.h"
#include "playback/recent_files.h"
#include "playback/player_streams.h"
#include "playback/resume_positions.h"

namespace {

// Indexed by effect slot number, so the order must follow the slot numbering.
const wchar_t* const kSlotKeys[kEffectSlotCount] = {L"Reverb",      L"Echo",         L"EQ",          L"Compressor",
                                                    L"StereoWidth", L"CenterCancel", L"Convolution", L"SpatialAudio"};

// [DSPParams] keys of the parameters 4..37, in id order.
const wchar_t* const kParamKeys[kEffectParamCount - 4] = {
    L"ReverbMix",
    L"ReverbRoom",
    L"ReverbDamp",
    L"DX8ReverbTime",
    L"DX8ReverbHFRatio",
    L"DX8ReverbMix",
    L"I3DL2Room",
    L"I3DL2DecayTime",
    L"I3DL2Diffusion",
    L"I3DL2Density",
    L"EchoDelay",
    L"EchoFeedback",
    L"EchoMix",
    L"EQPreamp",
    L"EQBass",
    L"EQMid",
    L"EQTreble",
    L"CompThreshold",
    L"CompRatio",
    L"CompAttack",
    L"CompRelease",
    L"CompGain",
    L"StereoWidth",
    L"CenterCancel",
    L"ConvolutionMix",
    L"ConvolutionGain",
    L"SpatialBlend",
    L"SpatialWidth",
    L"SpatialRotation",
    L"SpatialMode",
    L"SpatialRearCenter",
    L"SpatialX",
    L"SpatialY",
    L"SpatialZ",
};

// A playlist restored is at most this long.
constexpr int kMaxRestoredTracks = 100000;
// The most characters read for a playlist entry or for LastFile.
constexpr size_t kPlaylistEntryChars = 2048;

// Formats one number into at most 31 characters, for example 0.5 with "%.2f" gives "0.50".
std::wstring Format(const wchar_t* format, double value)
{
    wchar_t text[32];
    swprintf(text, 32, format, value);
    return text;
}

std::wstring FormatInt(long long value)
{
    wchar_t text[32];
    swprintf(text, 32, L"%lld", value);
    return text;
}

}  // namespace

void LoadEffectSettingsAndRecentFiles()
{
    // A reverb algorithm outside the known ones is off rather than anything undefined.
    if (gReverbAlgorithm < REVERB_OFF || gReverbAlgorithm > REVERB_I3DL2)
        gReverbAlgorithm = REVERB_OFF;
    // A missing key reads as 0, so that effect starts disabled.
    for (int slot = 0; slot < kEffectSlotCount; ++slot)
        SetEffectEnabled(slot, SettingsGetInt(L"DSPEffects", kSlotKeys[slot], 0) != 0);
    gConvolutionIrPath = SettingsGetString(L"DSPEffects", L"ConvolutionIR", L"", 260);
    if (!gConvolutionIrPath.empty()) {
        // The impulse response is loaded only when a convolution engine exists; the path is kept
        // either way.
        if (ConvolutionReverb* engine = GetConvolutionReverb())
            LoadImpulseResponse(engine, gConvolutionIrPath.c_str());
    }
    for (int id = 4; id < kEffectParamCount; ++id) {
        // A missing or empty key leaves the parameter's default.
        float value = FindEffectParameter(id)->defaultValue;
        std::wstring text = SettingsGetString(L"DSPParams", kParamKeys[id - 4], L"", 32);
        if (!text.empty())
            value = float(ParseDecimal(text));
        SetEffectValue(id, value);  // clamps what the file holds
    }
    LoadRecentFiles();
}

void WriteEffectSettingsAndRecentFiles()
{
    for (int slot = 0; slot < kEffectSlotCount; ++slot) {
        // ConvolutionIR is written when the loop reaches the spatial slot, just after the
        // Convolution switch.
        if (slot == FX_SPATIAL_AUDIO)
            SettingsSetString(L"DSPEffects", L"ConvolutionIR", gConvolutionIrPath);
        SettingsSetString(L"DSPEffects", kSlotKeys[slot], IsEffectEnabled(slot) ? L"1" : L"0");
    }
    for (int id = 4; id < kEffectParamCount; ++id) {
        // The HF ratio keeps three decimals and the others two, so 0.456 is stored as "0.456" for
        // it but "0.46" for the rest.
        const wchar_t* format = id == PARAM_DX8_REVERB_HF_RATIO ? L"%.3f" : L"%.2f";
        SettingsSetString(L"DSPParams", kParamKeys[id - 4], Format(format, GetEffectValue(id)));
    }
    WriteRecentFiles();
}

SavedPlaybackState ReadSavedPlaybackState()
{
    SavedPlaybackState saved;
    // With RememberState off, the result has no entries, index -1 and position 0.
    if (!gRememberState)
        return saved;
    int count = SettingsGetInt(L"State", L"TrackCount", 0);
    int current = SettingsGetInt(L"State", L"CurrentTrack", 0);
    // One pass over the keys there are: neither a long playlist nor a count
    // edited by hand makes the start wait.
    for (std::wstring& track :
         SettingsGetNumbered(L"Playlist", L"Track", std::min(count, kMaxRestoredTracks), kPlaylistEntryChars))
        if (!track.empty())
            saved.playlist.push_back(std::move(track));
    if (!saved.playlist.empty()) {
        // An out-of-range current index, say 7 with three entries, becomes 0.
        if (current < 0 || current >= int(saved.playlist.size()))
            current = 0;
        saved.currentIndex = current;
    } else {
        // With no playlist saved, LastFile alone becomes a one-entry list.
        std::wstring item = SettingsGetString(L"State", L"LastFile", L"", kPlaylistEntryChars);
        if (item.empty())
            return saved;
        saved.playlist.push_back(item);
        saved.currentIndex = 0;
    }
    // The position is read in both cases; a missing key gives "0".
    saved.position = ParseDecimal(SettingsGetString(L"State", L"LastPosition", L"0", 32));
    return saved;
}

void SavePlaybackState()
{
    std::vector<std::pair<std::wstring, std::wstring>> tracks;
    if (gRememberState) {
        // TrackCount matches the number of Track keys written below.
        SettingsSetString(L"State", L"TrackCount", FormatInt((long long)gPlaylist.size()));
        tracks.reserve(gPlaylist.size());
        for (size_t i = 0; i < gPlaylist.size(); ++i) {
            wchar_t key[32];
            swprintf(key, 32, L"Track%zu", i);
            tracks.emplace_back(key, gPlaylist[i]);
        }
        // CurrentTrack is written as it stands, -1 included; on reading, -1 becomes 0.
        SettingsSetString(L"State", L"CurrentTrack", FormatInt(gCurrentIndex));
        if (gCurrentIndex >= 0 && gCurrentIndex < int(gPlaylist.size())) {
            // The entry's own place: what plays may be something else.
            const std::wstring& entry = gPlaylist[size_t(gCurrentIndex)];
            SettingsSetString(L"State", L"LastFile", entry);
            SettingsSetString(L"State", L"LastPosition", Format(L"%.2f", PlaceOfEntry(entry)));
        } else {
            SettingsSetString(L"State", L"LastFile", L"");
            SettingsSetString(L"State", L"LastPosition", L"0");
        }
    } else {
        // With RememberState off the keys are reset, and [Playlist] is written from an empty list.
        SettingsSetString(L"State", L"LastFile", L"");
        SettingsSetString(L"State", L"LastPosition", L"0");
        SettingsSetString(L"State", L"TrackCount", L"0");
        SettingsSetString(L"State", L"CurrentTrack", L"0");
    }
    SettingsReplaceSection(L"Playlist", tracks);
}
