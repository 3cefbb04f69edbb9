/*
 * Holds every adjustable parameter as a table row with range, step, default and group, keeps the
 * current values and enable flags, and carries out the keys that cycle, adjust, reset and toggle
 * them. FindEffectParameter takes the row at index id, so gEffectValues and the table are both
 * indexed directly by parameter id. SetEffectValue is the one path for a change: it clamps, stores
 * and forwards the value to the stream, the tempo processor, the spatial renderer or the effect
 * chain. The value keys go through ValueKeyTarget first and speak the result through
 * FormatEffectAnnouncement. Group -1 marks the four stream rows, group 0 the reverb rows and
 * higher groups the enable slot.
 */
#include "playback/effects/effect_params.h"

#include <cmath>
#include <cstdio>

#include "foundation/localisation.h"
#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "foundation/speech_queue.h"
#include "platform/audio/audio_library.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/spatial_renderer.h"
#include "playback/media_open.h"
#include "playback/player_streams.h"
#include "playback/tempo/tempo_processor.h"
#include "playback/transport.h"
#include "playback/volume.h"

// Each row gives id, spoken name, unit, minimum, maximum, step, default and group; rows must stay
// in id order for FindEffectParameter.
const EffectParameter gEffectParameterTable[kEffectParamCount] = {
    {PARAM_VOLUME, "Volume", "%", 0.0f, 4.0f, 0.02f, 1.0f, -1},
    {PARAM_PITCH, "Pitch", " semitones", -12.0f, 12.0f, 1.0f, 0.0f, -1},
    {PARAM_TEMPO, "Tempo", "%", -75.0f, 200.0f, 5.0f, 0.0f, -1},
    {PARAM_RATE, "Rate", "x", 0.25f, 4.0f, 0.01f, 1.0f, -1},
    {PARAM_REVERB_MIX, "Reverb Mix", "%", 0.0f, 100.0f, 5.0f, 30.0f, 0},
    {PARAM_REVERB_ROOM, "Reverb Room", "%", 0.0f, 100.0f, 5.0f, 50.0f, 0},
    {PARAM_REVERB_DAMP, "Reverb Damp", "%", 0.0f, 100.0f, 5.0f, 50.0f, 0},
    {PARAM_DX8_REVERB_TIME, "DX8 Reverb Time", "ms", 1.0f, 3000.0f, 100.0f, 1000.0f, 0},
    {PARAM_DX8_REVERB_HF_RATIO, "DX8 HF Ratio", "", 0.001f, 0.999f, 0.1f, 0.5f, 0},
    {PARAM_DX8_REVERB_MIX, "DX8 Reverb Mix", "dB", -96.0f, 0.0f, 3.0f, -10.0f, 0},
    {PARAM_I3DL2_ROOM, "I3DL2 Room", "mB", -10000.0f, 0.0f, 500.0f, -1000.0f, 0},
    {PARAM_I3DL2_DECAY_TIME, "I3DL2 Decay", "s", 0.1f, 20.0f, 0.5f, 1.49f, 0},
    {PARAM_I3DL2_DIFFUSION, "I3DL2 Diffusion", "%", 0.0f, 100.0f, 5.0f, 100.0f, 0},
    {PARAM_I3DL2_DENSITY, "I3DL2 Density", "%", 0.0f, 100.0f, 5.0f, 100.0f, 0},
    {PARAM_ECHO_DELAY, "Echo Delay", "ms", 10.0f, 2000.0f, 50.0f, 300.0f, 1},
    {PARAM_ECHO_FEEDBACK, "Echo Feedback", "%", 0.0f, 90.0f, 5.0f, 40.0f, 1},
    {PARAM_ECHO_MIX, "Echo Mix", "%", 0.0f, 100.0f, 5.0f, 30.0f, 1},
    {PARAM_EQ_PREAMP, "EQ Preamp", "dB", -15.0f, 0.0f, 1.0f, 0.0f, 2},
    {PARAM_EQ_BASS, "EQ Bass", "dB", -15.0f, 15.0f, 1.0f, 0.0f, 2},
    {PARAM_EQ_MID, "EQ Mid", "dB", -15.0f, 15.0f, 1.0f, 0.0f, 2},
    {PARAM_EQ_TREBLE, "EQ Treble", "dB", -15.0f, 15.0f, 1.0f, 0.0f, 2},
    {PARAM_COMP_THRESHOLD, "Comp Threshold", "dB", -60.0f, 0.0f, 3.0f, -20.0f, 3},
    {PARAM_COMP_RATIO, "Comp Ratio", ":1", 1.0f, 20.0f, 1.0f, 4.0f, 3},
    {PARAM_COMP_ATTACK, "Comp Attack", "ms", 0.01f, 500.0f, 10.0f, 20.0f, 3},
    {PARAM_COMP_RELEASE, "Comp Release", "ms", 10.0f, 2000.0f, 50.0f, 200.0f, 3},
    {PARAM_COMP_GAIN, "Comp Gain", "dB", -20.0f, 20.0f, 1.0f, 0.0f, 3},
    {PARAM_STEREO_WIDTH, "Stereo Width", "%", 0.0f, 200.0f, 10.0f, 100.0f, 4},
    {PARAM_CENTER_CANCEL, "Center Cancel", "%", -100.0f, 100.0f, 10.0f, 0.0f, 5},
    {PARAM_CONVOLUTION_MIX, "Conv Mix", "%", 0.0f, 100.0f, 5.0f, 50.0f, 6},
    {PARAM_CONVOLUTION_GAIN, "Conv Gain", "dB", -20.0f, 20.0f, 1.0f, 0.0f, 6},
    {PARAM_SPATIAL_BLEND, "3D Blend", "%", 0.0f, 100.0f, 5.0f, 100.0f, 7},
    {PARAM_SPATIAL_WIDTH, "3D Width", " deg", 15.0f, 90.0f, 5.0f, 45.0f, 7},
    {PARAM_SPATIAL_ROTATION, "3D Rotation", " deg", -180.0f, 180.0f, 5.0f, 0.0f, 7},
    {PARAM_SPATIAL_MODE, "3D Mode", "", 0.0f, 1.0f, 1.0f, 0.0f, 7},
    {PARAM_SPATIAL_REAR_CENTER, "3D Rear Speaker", "", 0.0f, 1.0f, 1.0f, 1.0f, 7},
    {PARAM_SPATIAL_X, "3D Listener X", "", -50.0f, 50.0f, 1.0f, 0.0f, 7},
    {PARAM_SPATIAL_Y, "3D Listener Y", "", -50.0f, 50.0f, 1.0f, 0.0f, 7},
    {PARAM_SPATIAL_Z, "3D Listener Z", "", -50.0f, 50.0f, 1.0f, 0.0f, 7},
};

// Written on the UI thread by SetEffectValue and read without a lock by the processors on the
// mixing thread.
Relaxed<float> gEffectValues[kEffectParamCount];
// Indexed by slot; IsEffectEnabled and the parameter listing do not read the reverb entry (slot
// 0), because reverb is governed by gReverbAlgorithm.
uint8_t gEffectEnabled[kEffectSlotCount];
// The row the value keys act on; ValueKeyTarget moves it to the first available row when it is no
// longer available.
int32_t gCurrentEffectParam = PARAM_VOLUME;

namespace {

const char* const kSlotNames[kEffectSlotCount] = {"Reverb",       "Echo",          "EQ",          "Compressor",
                                                  "Stereo Width", "Center Cancel", "Convolution", "3D Audio"};
// Indexed by gReverbAlgorithm, which relies on Off to I3DL2 being 0 to 3, as ToggleEffect's
// modulo-4 cycle also does.
const char* const kAlgorithmNames[4] = {"Off", "Freeverb", "DX8 Reverb", "I3DL2 Reverb"};
const char* const kStreamNames[4] = {"Volume", "Pitch", "Tempo", "Rate"};

float UpperLimit(const EffectParameter& row)
{
    // Volume above 1 is allowed only with gAllowAmplify, and the table's 4.0 is the cap then.
    if (row.id == PARAM_VOLUME)
        return gAllowAmplify ? 4.0f : 1.0f;
    return row.maxValue;
}

float Clamp(const EffectParameter& row, float value)
{
    // A value that is no number at all (a damaged settings file) is never played.
    if (std::isnan(value))
        return std::fmin(row.defaultValue, UpperLimit(row));
    // Without the NaN test above, fmin would turn NaN into the upper limit; -infinity stops at the
    // minimum here, and +infinity at the upper limit below.
    if (value < row.minValue)
        return row.minValue;
    return std::fmin(value, UpperLimit(row));
}

// First algorithm row and one past the last of each reverb algorithm.
bool RowBelongsToAlgorithm(int id, int algorithm)
{
    // Bounds are inclusive: Freeverb takes mix, room and damp, and DX8 takes time, HF ratio and
    // mix.
    switch (algorithm) {
    case REVERB_FREEVERB: return id >= PARAM_REVERB_MIX && id <= PARAM_REVERB_DAMP;
    case REVERB_DX8: return id >= PARAM_DX8_REVERB_TIME && id <= PARAM_DX8_REVERB_MIX;
    case REVERB_I3DL2: return id >= PARAM_I3DL2_ROOM && id <= PARAM_I3DL2_DENSITY;
    default: return false;
    }
}

bool TempoProcessorActive()
{
    TempoProcessor* processor = GetTempoProcessor();
    return processor && processor->IsActive();
}

// Decimals that show a value of a row whose step is below 1: those of the
// step, more (up to three) when the value lies between steps, so that no
// value is heard rounded to a neighbour or to 0 and 1.
int SpokenDecimals(const EffectParameter& row, float value)
{
    // Rows with whole steps are spoken as integers.
    if (row.step >= 1.0f)
        return 0;
    int decimals = 0;
    double scale = 1.0;
    // Counts the decimals of the step: 0.5 gives 1, and 0.02 gives 2.
    while (decimals < 3) {
        double scaled = row.step * scale;
        if (std::fabs(scaled - std::round(scaled)) < 1e-3)
            break;
        ++decimals;
        scale *= 10.0;
    }
    if (decimals == 0)
        decimals = 1;
    // Adds decimals while the rounded value still differs, up to 3: I3DL2 decay 1.49 with step 0.5
    // starts at 1 decimal (1.5, off by 0.01) and settles on 2.
    for (; decimals < 3; ++decimals, scale *= 10.0) {
        double shown = std::round(double(value) * scale) / scale;
        if (std::fabs(shown - value) < 1e-4 * std::fmax(1.0, std::fabs(value)))
            break;
    }
    return decimals;
}

// The common start of the value keys: the row to act on, or null (said
// why) when the key must do nothing.
const EffectParameter* ValueKeyTarget()
{
    std::vector<int> available = ListAvailableEffectParameters();
    if (available.empty()) {
        SpeakWide(Translate("No parameters available"), true);
        return nullptr;
    }
    bool found = false;
    for (int id : available)
        found = found || id == gCurrentEffectParam;
    // A row that has left the list, for example because its effect was switched off, moves the
    // selection to the first available row.
    if (!found)
        gCurrentEffectParam = available.front();
    // On live streams the tempo and rate keys speak a notice instead of changing anything.
    if (gIsLiveStream && (gCurrentEffectParam == PARAM_TEMPO || gCurrentEffectParam == PARAM_RATE)) {
        SpeakWide(Translate("Not available for live streams"), true);
        return nullptr;
    }
    return FindEffectParameter(gCurrentEffectParam);
}

// Announces the stored value, so a request outside the range is spoken as the value that was kept.
void SetAndAnnounce(int id, float value)
{
    SetEffectValue(id, value);
    AnnounceEffectParameter();
}

void SpeakSwitch(const char* name, bool on)
{
    std::string text = std::string(name) + (on ? " enabled" : " disabled");
    SpeakUtf8String(text, true);
}

}  // namespace

void SetDefaultEffectValues()
{
    // The four stream rows get their defaults in gEffectValues too, but GetEffectValue reads
    // gVolume, gPitch, gTempo and gRate for them, and this leaves those as they are.
    for (const EffectParameter& row : gEffectParameterTable)
        gEffectValues[row.id] = row.defaultValue;
}

const EffectParameter* FindEffectParameter(int id)
{
    if (id < 0 || id >= kEffectParamCount)
        return nullptr;
    // The row is found by position alone, so index and id must agree.
    return &gEffectParameterTable[id];
}

float GetEffectValue(int id)
{
    switch (id) {
    case PARAM_VOLUME: return gVolume;
    case PARAM_PITCH: return gPitch;
    case PARAM_TEMPO: return gTempo;
    case PARAM_RATE: return gRate;
    // Ids out of range read as 0.
    default: return id > PARAM_RATE && id < kEffectParamCount ? gEffectValues[id].Load() : 0.0f;
    }
}

void SetEffectValue(int id, float value)
{
    const EffectParameter* row = FindEffectParameter(id);
    if (!row)
        return;
    // Clamped before anything stores or applies it, so every consumer sees a value inside the
    // row's range.
    value = Clamp(*row, value);
    // Also written for the stream rows, whose own globals are set below.
    gEffectValues[id] = value;
    MarkUserStateChanged();
    bool playing = gOutputStream != 0;
    switch (id) {
    case PARAM_VOLUME:
        gVolume = value;
        // Otherwise the software volume picks the new value up by itself.
        ApplyLegacyVolume();
        break;
    case PARAM_PITCH:
        gPitch = value;
        // Without a stream or an active tempo processor, the pitch is only stored in gPitch.
        if (playing && TempoProcessorActive())
            GetTempoProcessor()->SetPitch(value);
        break;
    case PARAM_TEMPO:
        gTempo = value;
        // Not applied on live streams, but the value is still stored.
        if (playing && !gIsLiveStream && TempoProcessorActive())
            GetTempoProcessor()->SetTempo(value);
        break;
    case PARAM_RATE:
        gRate = value;
        // Rate sets the playback frequency as a multiple of the source rate: 1.25 on 44100 Hz
        // gives 55125 Hz.
        if (playing && !gIsLiveStream && gSourceSampleRate > 0.0f)
            BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_FREQ, value * gSourceSampleRate);
        break;
    // Mode and rear speaker are switches: 0.5 and above counts as on.
    case PARAM_SPATIAL_MODE: SetSpatialMode(GetSpatialRenderer(), value >= 0.5f ? 1 : 0); break;
    case PARAM_SPATIAL_REAR_CENTER:
        if (SpatialRenderer* renderer = GetSpatialRenderer())
            renderer->rearSpeaker = value >= 0.5f;
        break;
    default:
        // Ids up to PARAM_COMP_GAIN that reach this point are library-effect rows;
        // ApplyEffectParameter sends those whose effect is attached.
        if (id <= PARAM_COMP_GAIN)
            ApplyEffectParameter(id);
        // The other rows are read by the processors while playing.
        break;
    }
}

bool IsEffectEnabled(int slot)
{
    // Reverb has no flag: it is on whenever an algorithm other than Off is chosen.
    if (slot == FX_REVERB)
        return gReverbAlgorithm > REVERB_OFF && gReverbAlgorithm <= REVERB_I3DL2;
    if (slot > 0 && slot < kEffectSlotCount)
        return gEffectEnabled[slot] != 0;
    return false;
}

void SetEffectEnabled(int slot, bool on)
{
    if (slot < 0 || slot >= kEffectSlotCount)
        return;
    bool was = gEffectEnabled[slot] != 0;
    gEffectEnabled[slot] = on ? 1 : 0;
    MarkUserStateChanged();
    // The flag is stored even without a stream, so the next attach honours it; a flag that does
    // not change does nothing more.
    if (!gOutputStream || was == on)
        return;
    // Attaching runs the whole chain, which adds only what is missing.
    if (on)
        AttachEffectChain();
    else
        RemoveSlotEffect(slot);
}

void SetReverbAlgorithm(int algorithm)
{
    if (algorithm < REVERB_OFF || algorithm > REVERB_I3DL2)
        return;
    // The old reverb is removed before the algorithm changes, so SendReverb always fills the block
    // type of the effect that is attached.
    if (gOutputStream)
        RemoveSlotEffect(FX_REVERB);
    gReverbAlgorithm = algorithm;
    MarkUserStateChanged();
    if (algorithm > REVERB_OFF && gOutputStream)
        AttachEffectChain();
}

std::vector<int> ListAvailableEffectParameters()
{
    std::vector<int> ids;
    for (const EffectParameter& row : gEffectParameterTable) {
        bool take = false;
        // Stream rows appear only when ToggleStreamParameter has cycled them in, reverb rows only
        // for the chosen algorithm, and other rows when their slot is on; the order is table
        // order.
        if (row.group == -1)
            take = row.id < 4 && gStreamParamInCycle[row.id];
        else if (row.group == 0)
            take = RowBelongsToAlgorithm(row.id, gReverbAlgorithm);
        else if (row.group > 0 && row.group < kEffectSlotCount)
            take = gEffectEnabled[row.group] != 0;
        if (take)
            ids.push_back(row.id);
    }
    return ids;
}

void CycleEffectParameter(int direction)
{
    std::vector<int> available = ListAvailableEffectParameters();
    if (available.empty()) {
        SpeakWide(Translate("No parameters available"), true);
        return;
    }
    int index = 0;
    // Moves one place and stops at the ends instead of wrapping: at the last of 3 rows, +1 stays
    // there. When the current row is missing, the first row is chosen.
    for (size_t i = 0; i < available.size(); ++i) {
        if (available[i] == gCurrentEffectParam) {
            int last = int(available.size()) - 1;
            index = int(i) + (direction > 0 ? 1 : direction < 0 ? -1 : 0);
            index = index < 0 ? 0 : index > last ? last : index;
            break;
        }
    }
    gCurrentEffectParam = available[size_t(index)];
    AnnounceEffectParameter();
}

void AdjustEffectParameter(int direction)
{
    const EffectParameter* row = ValueKeyTarget();
    if (!row)
        return;
    float v = GetEffectValue(row->id);
    float d = direction > 0 ? 1.0f : -1.0f;
    float upper = UpperLimit(*row);
    float step = row->id == PARAM_VOLUME ? gVolumeStep : row->step;
    float next;
    if (row->id == PARAM_RATE && gRateStepMode == 1) {
        // Semitone mode multiplies or divides by the twelfth root of 2: rate 1.00 becomes 1.0595,
        // spoken as 1.06x.
        const float semitone = 1.0594631f;
        next = d > 0 ? v * semitone : v / semitone;
        next = next < row->minValue ? row->minValue : std::fmin(next, upper);
    } else if (row->id == PARAM_SPATIAL_ROTATION || row->id == PARAM_SPATIAL_MODE ||
               row->id == PARAM_SPATIAL_REAR_CENTER) {
        // Rotation wraps over its 360° span (180+5 becomes -175); the two switches add one step,
        // so 0..1 becomes a cycle of two where 1+1 wraps to 0 and 0-1 to 1.
        float range = row->maxValue - row->minValue;
        if (row->id != PARAM_SPATIAL_ROTATION)
            range += row->step;
        next = v + d * step;
        while (next > row->maxValue)
            next -= range;
        while (next < row->minValue)
            next += range;
    } else {
        next = v + d * step;
        // Other rows stop at their limits; SetEffectValue clamps again.
        next = next < row->minValue ? row->minValue : std::fmin(next, upper);
    }
    SetAndAnnounce(row->id, next);
}

void ResetEffectParameter()
{
    if (const EffectParameter* row = ValueKeyTarget())
        SetAndAnnounce(row->id, row->defaultValue);
}

void SetEffectParameterToMinimum()
{
    if (const EffectParameter* row = ValueKeyTarget())
        SetAndAnnounce(row->id, row->minValue);
}

void SetEffectParameterToMaximum()
{
    // For volume this is 1.0 unless amplification is allowed.
    if (const EffectParameter* row = ValueKeyTarget())
        SetAndAnnounce(row->id, UpperLimit(*row));
}

void ToggleStreamParameter(int id)
{
    if (id < 0 || id > 3)
        return;
    // Toggles only whether the row is in the cycle; its value and effect are untouched.
    gStreamParamInCycle[id] = !gStreamParamInCycle[id];
    MarkUserStateChanged();
    SpeakSwitch(kStreamNames[id], gStreamParamInCycle[id]);
}

void ToggleEffect(int slot)
{
    if (slot == FX_REVERB) {
        int current = gReverbAlgorithm >= REVERB_OFF && gReverbAlgorithm <= REVERB_I3DL2 ? gReverbAlgorithm : 0;
        // Cycles Off, Freeverb, DX8, I3DL2, then Off again; an invalid stored algorithm counts as
        // Off.
        int next = (current + 1) % 4;
        SetReverbAlgorithm(next);
        // A reverb that could not be attached to the playing stream is off.
        if (next > REVERB_OFF && gOutputStream && !IsSlotAttached(FX_REVERB))
            SetReverbAlgorithm(REVERB_OFF);
        // Speaks the algorithm in force after the check, so a reverb that failed to attach is
        // announced as Off.
        SpeakUtf8String(std::string("Reverb: ") + kAlgorithmNames[gReverbAlgorithm], true);
        return;
    }
    if (slot < 1 || slot >= kEffectSlotCount)
        return;
    // A 3D processor that has just faulted is off in effect, though its
    // report has not come yet: the key starts 3D again.
    if (slot == FX_SPATIAL_AUDIO && SpatialStageFaulted()) {
        RemoveSlotEffect(FX_SPATIAL_AUDIO);
        gEffectEnabled[FX_SPATIAL_AUDIO] = 0;
    }
    bool on = gEffectEnabled[slot] == 0;
    SetEffectEnabled(slot, on);
    // Say "enabled" only for what really runs: a failed start is off.
    if (on && gOutputStream && !IsSlotAttached(slot))
        SetEffectEnabled(slot, false);
    SpeakSwitch(kSlotNames[slot], gEffectEnabled[slot] != 0);
}

std::string FormatEffectAnnouncement(int id, float v)
{
    const EffectParameter* row = FindEffectParameter(id);
    if (!row)
        return std::string();
    char text[64];
    switch (id) {
    // Volume is spoken as a rounded percent: 0.755 gives 76%.
    case PARAM_VOLUME: snprintf(text, sizeof text, "%s %d%s", row->name, int(v * 100.0f + 0.5f), row->unit); break;
    case PARAM_PITCH:
    case PARAM_EQ_BASS:
    case PARAM_EQ_MID:
    // Pitch and EQ gains are whole numbers with a sign: +3, -2, and +0 at zero.
    case PARAM_EQ_TREBLE: snprintf(text, sizeof text, "%s %+.0f%s", row->name, double(v), row->unit); break;
    case PARAM_RATE: snprintf(text, sizeof text, "%s %.2f%s", row->name, double(v), row->unit); break;
    case PARAM_SPATIAL_MODE: snprintf(text, sizeof text, "3D Mode: %s", v >= 0.5f ? "5.1 Surround" : "Binaural"); break;
    case PARAM_SPATIAL_REAR_CENTER: snprintf(text, sizeof text, "3D Rear Speaker: %s", v >= 0.5f ? "On" : "Off"); break;
    // Every other row uses SpokenDecimals: an HF ratio of 0.55 at step 0.1 is spoken as 0.55, not
    // 0.6.
    default: snprintf(text, sizeof text, "%s %.*f%s", row->name, SpokenDecimals(*row, v), double(v), row->unit); break;
    }
    return text;
}

void AnnounceEffectParameter()
{
    // Stays silent when effect announcements are off or the selection is not a valid row.
    if (!gSpeakEffect || !FindEffectParameter(gCurrentEffectParam))
        return;
    SpeakUtf8String(FormatEffectAnnouncement(gCurrentEffectParam, GetEffectValue(gCurrentEffectParam)), true);
}
