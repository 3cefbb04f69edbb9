// Effect parameters: the fixed table of every adjustable value, the value
// store, the effect switches and the keyboard operations on them.
//
// Everything here runs on the UI thread. The effect chain's processors read
// gEffectValues on the mixing thread without a lock, hence Relaxed: each
// read sees the old or the new value.
#pragma once

#include <cstdint>

#include "foundation/relaxed.h"
#include <string>
#include <vector>

enum EffectParamId : int32_t {
    PARAM_VOLUME = 0,
    PARAM_PITCH,
    PARAM_TEMPO,
    PARAM_RATE,
    PARAM_REVERB_MIX,
    PARAM_REVERB_ROOM,
    PARAM_REVERB_DAMP,
    PARAM_DX8_REVERB_TIME,
    PARAM_DX8_REVERB_HF_RATIO,
    PARAM_DX8_REVERB_MIX,
    PARAM_I3DL2_ROOM,
    PARAM_I3DL2_DECAY_TIME,
    PARAM_I3DL2_DIFFUSION,
    PARAM_I3DL2_DENSITY,
    PARAM_ECHO_DELAY,
    PARAM_ECHO_FEEDBACK,
    PARAM_ECHO_MIX,
    PARAM_EQ_PREAMP,
    PARAM_EQ_BASS,
    PARAM_EQ_MID,
    PARAM_EQ_TREBLE,
    PARAM_COMP_THRESHOLD,
    PARAM_COMP_RATIO,
    PARAM_COMP_ATTACK,
    PARAM_COMP_RELEASE,
    PARAM_COMP_GAIN,
    PARAM_STEREO_WIDTH,
    PARAM_CENTER_CANCEL,
    PARAM_CONVOLUTION_MIX,
    PARAM_CONVOLUTION_GAIN,
    PARAM_SPATIAL_BLEND,
    PARAM_SPATIAL_WIDTH,
    PARAM_SPATIAL_ROTATION,
    PARAM_SPATIAL_MODE,
    PARAM_SPATIAL_REAR_CENTER,
    PARAM_SPATIAL_X,
    PARAM_SPATIAL_Y,
    PARAM_SPATIAL_Z,
};
constexpr int kEffectParamCount = 38;

enum EffectSlot : int32_t {
    FX_REVERB = 0,
    FX_ECHO,
    FX_EQ,
    FX_COMPRESSOR,
    FX_STEREO_WIDTH,
    FX_CENTER_CANCEL,
    FX_CONVOLUTION,
    FX_SPATIAL_AUDIO,
};
constexpr int kEffectSlotCount = 8;

enum ReverbAlgorithm : int32_t {
    REVERB_OFF = 0,
    REVERB_FREEVERB,
    REVERB_DX8,
    REVERB_I3DL2,
};

struct EffectParameter {
    int32_t id;
    const char* name;  // spoken unchanged
    const char* unit;  // appended directly after the number
    float minValue;
    float maxValue;
    float step;
    float defaultValue;
    int32_t group;  // -1 stream parameter, 0 reverb, 1..7 the EffectSlot that makes it available
};

extern const EffectParameter gEffectParameterTable[kEffectParamCount];

// Current value of every parameter by id; entries 0..3 mirror gVolume,
// gPitch, gTempo, gRate. Written on the UI thread; read by the mixing thread.
extern Relaxed<float> gEffectValues[kEffectParamCount];
// The switches by EffectSlot (entry 0 is stored but the reverb runs by
// gReverbAlgorithm). UI thread only: the processors run by being attached.
extern uint8_t gEffectEnabled[kEffectSlotCount];
// The id the value keys act on. UI thread; never saved.
extern int32_t gCurrentEffectParam;

// Copies every parameter's default into the value store.
void SetDefaultEffectValues();
// The row of an id, or null.
const EffectParameter* FindEffectParameter(int id);
// Ids 0..3 from the playback globals, 4..37 from the store, others 0.
float GetEffectValue(int id);
// Clamps, stores and applies one value; unknown ids do nothing.
void SetEffectValue(int id, float value);
// Slot 0: a reverb algorithm is chosen; 1..7: its switch; others false.
bool IsEffectEnabled(int slot);
// Stores the switch; with a stream playing attaches or removes the effect.
void SetEffectEnabled(int slot, bool on);
// 0..3 (others ignored); replaces the attached reverb.
void SetReverbAlgorithm(int algorithm);
// The ids currently available to the walk, in table order.
std::vector<int> ListAvailableEffectParameters();

// The keyboard operations of the effect parameters.
void CycleEffectParameter(int direction);
void AdjustEffectParameter(int direction);
void ResetEffectParameter();
void SetEffectParameterToMinimum();
void SetEffectParameterToMaximum();
// id 0..3: volume, pitch, tempo, rate.
void ToggleStreamParameter(int id);
// slot 0..7: reverb, echo, EQ, compressor, stereo width, centre cancel,
// convolution, 3D audio.
void ToggleEffect(int slot);
// Speaks the current parameter and its value (when gSpeakEffect is on).
void AnnounceEffectParameter();
// The text AnnounceEffectParameter speaks for an id and a value.
std::string FormatEffectAnnouncement(int id, float value);
