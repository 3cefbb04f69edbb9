// The 3D renderer against the stand-in phonon.dll: loading and every error
// text, faults while priming, rebuilding, the FIFOs with any block size, both
// layouts and the directions each virtual source is given.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "playback/effects/effect_params.h"
#include "playback/effects/spatial_renderer.h"
#include "spatial_test_support.h"

using namespace spatial_test;

namespace {

// Expected text whenever phonon.dll cannot be used at all; the loading test checks it for a
// missing file, for a file added later in the same run, and for a library lacking an entry point.
const std::wstring kLoadFailed =
    L"Failed to load phonon.dll from lib\\ folder. Make sure phonon.dll is in the lib subfolder next to Velmora.exe.";

class Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultEffectValues();
        for (const char* name : {"PHONON_STANDIN_FAIL", "PHONON_STANDIN_QUIET", "PHONON_STANDIN_FAULT"})
            SetEnv(name, nullptr);
        r = GetSpatialRenderer();
        ASSERT_NE(r, nullptr);
        SetSpatialMode(r, 0);
        r->rearSpeaker = true;
    }
    void TearDown() override { UseStandin(L""); }
    std::wstring Error() const { return r->errorText; }
    SpatialRenderer* r = nullptr;
};

// The stand-in's mixing: left gain (1 - x) / 2, right gain (1 + x) / 2.
void Pan(const IPLVector3& d, float in, float* l, float* r)
{
    *l += in * 0.5f * (1.0f - d.x);
    *r += in * 0.5f * (1.0f + d.x);
}

// What the renderer must give for one input frame (128 frames later).
void Render(int mode, bool rear, float l, float r, float* outL, float* outR)
{
    // Reads the live effect values, so the expectation follows whatever SetEffectValue set before
    // the run.
    const float w = gEffectValues[PARAM_SPATIAL_WIDTH], rot = gEffectValues[PARAM_SPATIAL_ROTATION];
    const float x = gEffectValues[PARAM_SPATIAL_X], y = gEffectValues[PARAM_SPATIAL_Y],
                z = gEffectValues[PARAM_SPATIAL_Z];
    float a = 0, b = 0;
    // Stereo: the left input sits at -width - rotation and the right at width - rotation, both
    // panned and scaled by 0.707; width 45, rotation 90 gives -135 and -45, as the direction test
    // expects.
    if (mode == 0) {
        Pan(ComputeSourceDirection(-w - rot, x, y, z), l, &a, &b);
        Pan(ComputeSourceDirection(w - rot, x, y, z), r, &a, &b);
        *outL = a * 0.707f;
        *outR = b * 0.707f;
        return;
    }
    // 5.1: mid/side feeds six virtual speakers (front pair, centre 0.6 m, the side pair with side
    // content added, rear centre 0.9 m), each with its own gain.
    const float m = (l + r) * 0.5f, s = (l - r) * 0.5f;
    const float feeds[6] = {l, r, 0.6f * m, 0.5f * l + s, 0.5f * r - s, 0.9f * m};
    // Angle of the side pair: with the rear speaker 180 - w/2 (w 45 gives 157.5), without it 90 +
    // 0.33w (w 30 gives 99.9).
    const float f = rear ? 180.0f - 0.5f * w : 90.0f + 0.33f * w;
    const float azimuth[6] = {rot - w, rot + w, rot, rot - f, rot + f, rot + 180.0f};
    const float gain[6] = {0.9f, 0.9f, 0.7f, 1.0f, 1.0f, 1.0f};
    // Without the rear speaker only the first five feeds are rendered, and the sum is scaled by
    // 0.38 instead of 0.33.
    for (int k = 0; k < (rear ? 6 : 5); ++k)
        Pan(ComputeSourceDirection(azimuth[k], x, y, z), gain[k] * feeds[k], &a, &b);
    const float g = rear ? 0.33f : 0.38f;
    *outL = g * a;
    *outR = g * b;
}

// Interleaved stereo with different content on each side, so mid and side are both non-zero; it is
// deterministic, so the expected output can be recomputed from the input.
std::vector<float> Music(int frames)
{
    std::vector<float> v(2 * size_t(frames));
    for (int i = 0; i < frames; ++i) {
        v[2 * size_t(i)] = float(0.5 * std::sin(0.013 * i) + 0.1 * std::sin(0.31 * i));
        v[2 * size_t(i) + 1] = float(0.4 * std::sin(0.021 * i + 1.0));
    }
    return v;
}

// Degrees from a recorded direction: atan2(x, -z), so (0, 0, -1) is 0 and +x is +90.
double Azimuth(const StandinApply& a) { return std::atan2(a.x, -a.z) * 180.0 / 3.14159265358979323846; }

}  // namespace

TEST_F(Renderer, LoadingFailsOnceAndForTheRestOfTheRun)
{
    ASSERT_TRUE(UseStandin(L""));
    // The empty variant leaves no file in lib, so loading fails.
    EXPECT_FALSE(InitSpatialRenderer(r, 44100));
    EXPECT_EQ(Error(), kLoadFailed);
    // A library put there afterwards is not looked at in the same run.
    ASSERT_TRUE(CopyFileW((Folder() + L"..\\..\\bin\\phonon-working\\phonon.dll").c_str(),
                          (Folder() + L"lib\\phonon.dll").c_str(), FALSE));
    // The first failure is remembered: the working copy is never opened, and no phonon.dll module
    // stays mapped.
    EXPECT_FALSE(InitSpatialRenderer(r, 44100));
    EXPECT_EQ(Error(), kLoadFailed);
    EXPECT_EQ(GetModuleHandleW(L"phonon.dll"), nullptr);

    // An entry point missing counts as not loaded.
    ASSERT_TRUE(UseStandin(L"no_entry"));
    // UseStandin forgets the earlier result, so this is a fresh load that finds a library without
    // one of its entry points.
    EXPECT_FALSE(InitSpatialRenderer(r, 44100));
    EXPECT_EQ(Error(), kLoadFailed);
    EXPECT_FALSE(r->ready);
}

TEST_F(Renderer, CreateFailuresSayWhichCallAndReleaseEverything)
{
    struct Case {
        const char* fail;
        bool quiet;
        int mode;
        const wchar_t* text;
    } const cases[] = {
        {"context", false, 0, L"Steam Audio context creation failed (error 3): stand-in: context refused"},
        {"context", true, 0,
         L"Steam Audio context creation failed (error 3). phonon.dll may be corrupt or incompatible."},
        {"hrtf", false, 0, L"HRTF creation failed (error 2): stand-in: HRTF refused"},
        {"hrtf", true, 0,
         L"HRTF creation failed (error 2, sample rate 48000 Hz). The audio format may be unsupported."},
        {"effect:1", false, 0, L"Binaural effect (L) creation failed (error 1)."},
        {"effect:2", false, 0, L"Binaural effect (R) creation failed (error 1)."},
        {"effect:4", false, 1, L"5.1 Surround mode: binaural effect (SL) creation failed (error 1)."},
        {"effect:6", true, 1, L"5.1 Surround mode: binaural effect (RC) creation failed (error 1)."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(UseStandin(L"fail_create"));
        SetSpatialMode(r, c.mode);
        SetEnv("PHONON_STANDIN_FAIL", c.fail);
        SetEnv("PHONON_STANDIN_QUIET", c.quiet ? "1" : nullptr);
        EXPECT_FALSE(InitSpatialRenderer(r, 48000)) << c.fail;
        EXPECT_EQ(Error(), c.text) << c.fail;
        EXPECT_FALSE(r->ready);
        StandinStats s = Stats();
        // Nothing created before the failing call may stay alive, and no call may have received
        // bad arguments.
        EXPECT_EQ(s.contexts + s.hrtfs + s.effects, 0) << c.fail;
        EXPECT_EQ(s.badArguments, 0) << c.fail;
    }
}

TEST_F(Renderer, FaultsWhilePrimingAreCaughtAndNamed)
{
    struct Case {
        const char* kind;
        const wchar_t* text;
    } const cases[] = {
        {"av",
         L"Steam Audio crashed with an access violation (0xC0000005) during processing. phonon.dll may be "
         L"incompatible with this system."},
        {"ill",
         L"Steam Audio crashed with an illegal instruction (0xC000001D). Your CPU may not support the required "
         L"instruction set."},
        {"delay", L"Steam Audio failed to load a required DLL (0xC06D007E). phonon.dll may have missing dependencies."},
        {"other",
         L"Steam Audio crashed during processing (exception 0xC0000094). phonon.dll may be incompatible or "
         L"corrupt."},
    };
    for (const Case& c : cases) {
        // This variant faults while the effects are primed; each exception code has its own text,
        // and any other code, 0xC0000094 here, gets the general one.
        ASSERT_TRUE(UseStandin(L"fault_prime"));
        SetEnv("PHONON_STANDIN_FAULT", c.kind);
        EXPECT_FALSE(InitSpatialRenderer(r, 44100)) << c.kind;
        EXPECT_EQ(Error(), c.text) << c.kind;
        EXPECT_FALSE(r->ready);
        StandinStats s = Stats();
        EXPECT_EQ(s.contexts + s.hrtfs + s.effects, 0) << c.kind;
        // The lock is free again.
        ASSERT_TRUE(TryEnterCriticalSection(&r->lock));
        LeaveCriticalSection(&r->lock);
    }
}

TEST_F(Renderer, StartsOncePerRateAndRebuildsForAnother)
{
    ASSERT_TRUE(UseStandin(L"working"));
    ASSERT_TRUE(InitSpatialRenderer(r, 44100)) << Error();
    EXPECT_TRUE(Error().empty());
    // created counts every creation; stereo creates two effects.
    EXPECT_EQ(Stats().created, 2);
    // Primed once each, straight ahead, on silence.
    std::vector<StandinApply> primed = Applies();
    ASSERT_EQ(primed.size(), 2u);
    for (const StandinApply& a : primed) {
        EXPECT_EQ(a.x, 0.0f);
        EXPECT_EQ(a.y, 0.0f);
        EXPECT_EQ(a.z, -1.0f);
        EXPECT_EQ(a.firstIn, 0.0f);
    }
    ASSERT_TRUE(InitSpatialRenderer(r, 44100));
    EXPECT_EQ(Stats().created, 2);  // nothing rebuilt
    // A new rate rebuilds everything: created reaches 4 while the live counts stay at one context,
    // one HRTF and two effects, so the old objects were released.
    ASSERT_TRUE(InitSpatialRenderer(r, 48000));
    StandinStats s = Stats();
    EXPECT_EQ(s.created, 4);
    EXPECT_EQ(s.contexts, 1);
    EXPECT_EQ(s.hrtfs, 1);
    EXPECT_EQ(s.effects, 2);
    EXPECT_EQ(s.badArguments, 0);

    // 5.1 while running: six speakers instead of the two sources.
    SetSpatialMode(r, 1);
    EXPECT_TRUE(r->ready);
    s = Stats();
    EXPECT_EQ(s.effects, 6);
    EXPECT_EQ(s.contexts, 1);
}

TEST_F(Renderer, AFailedModeChangeIsReleasedBeforeTheNextStart)
{
    ASSERT_TRUE(UseStandin(L"fail_create"));
    ASSERT_TRUE(InitSpatialRenderer(r, 44100)) << Error();
    SetEnv("PHONON_STANDIN_FAIL", "effect:5");  // the third speaker of 5.1
    SetSpatialMode(r, 1);
    EXPECT_FALSE(r->ready);
    StandinStats s = Stats();
    EXPECT_EQ(s.contexts, 1);
    // The two effects made before the failure stay alive until the next start.
    EXPECT_EQ(s.effects, 2);  // FL and FR of the failed set
    SetEnv("PHONON_STANDIN_FAIL", nullptr);
    // This start releases the old context and HRTF first, so only one of each is live afterwards.
    ASSERT_TRUE(InitSpatialRenderer(r, 44100)) << Error();
    s = Stats();
    EXPECT_EQ(s.contexts, 1);  // the old context and HRTF went first
    EXPECT_EQ(s.hrtfs, 1);
    EXPECT_EQ(s.effects, 6);
    EXPECT_EQ(s.badArguments, 0);
}

TEST_F(Renderer, AnyBlockSizeComesBackWholeAndLate)
{
    struct Case {
        int mode;
        bool rear;
        float blend;
        std::vector<int> blocks;
    } const cases[] = {
        {0, true, 1.0f, {1, 127, 128, 129, 4096, 1, 300}},
        {1, true, 1.0f, {129, 4096, 128, 127, 1}},
        {1, false, 1.0f, {4096, 4096, 3}},
        {0, true, 0.4f, {128, 1, 129, 4096}},
        {1, true, 0.7f, {10000, 17000, 5}},  // beyond the FIFOs: cut into chunks
    };
    SetEffectValue(PARAM_SPATIAL_WIDTH, 60.0f);
    SetEffectValue(PARAM_SPATIAL_ROTATION, 25.0f);
    SetEffectValue(PARAM_SPATIAL_X, 0.3f);
    for (const Case& c : cases) {
        ASSERT_TRUE(UseStandin(L"working"));
        SetSpatialMode(r, c.mode);
        r->rearSpeaker = c.rear;
        ASSERT_TRUE(InitSpatialRenderer(r, 44100)) << Error();
        int total = 0;
        for (int n : c.blocks)
            total += n;
        std::vector<float> in = Music(total), out = in;
        int at = 0;
        for (int n : c.blocks) {
            // Blocks are processed in place, one after another, so the FIFOs carry leftover frames
            // between calls.
            ProcessSpatialAudio(r, out.data() + 2 * at, n, c.blend);
            at += n;
        }
        for (int i = 0; i < total; ++i) {
            float wantL = 0, wantR = 0;
            // Wet output lags the input by kSpatialFrames; the first 128 frames carry only the dry
            // share.
            if (i >= kSpatialFrames)
                Render(c.mode, c.rear, in[2 * size_t(i - 128)], in[2 * size_t(i - 128) + 1], &wantL, &wantR);
            wantL = c.blend * wantL + (1 - c.blend) * in[2 * size_t(i)];
            wantR = c.blend * wantR + (1 - c.blend) * in[2 * size_t(i) + 1];
            ASSERT_NEAR(out[2 * size_t(i)], wantL, 1e-5f) << "mode " << c.mode << " frame " << i;
            ASSERT_NEAR(out[2 * size_t(i) + 1], wantR, 1e-5f) << "mode " << c.mode << " frame " << i;
        }
        // Every whole block was rendered once per source.
        int perBlock = c.mode == 0 ? 2 : c.rear ? 6 : 5;
        // Priming applies every created effect once, and 5.1 creates six even without the rear
        // speaker.
        int primed = c.mode == 0 ? 2 : 6;
        // Only whole blocks reach the library; the first case has 4782 frames, which is 37 blocks
        // and 46 held back, so 2 + 37 * 2 = 76 applies.
        EXPECT_EQ(int(Applies().size()), primed + total / kSpatialFrames * perBlock) << c.mode;
        EXPECT_EQ(Stats().badArguments, 0);
        // After normal processing the step code is expected to read 200.
        EXPECT_EQ(r->stepCode.load(), 200);
    }
}

TEST_F(Renderer, DirectionsOfTheSourcesAndSpeakers)
{
    struct Case {
        int mode;
        bool rear;
        float width, rotation;
        std::vector<double> azimuths;  // per block, in the order applied
    } const cases[] = {
        {0, true, 45, 90, {-135, -45}},
        {1, true, 45, 90, {45, 135, 90, 90 - 157.5, 90 + 157.5, -90}},
        {1, true, 90, 0, {-90, 90, 0, -135, 135, 180}},
        {1, false, 30, 0, {-30, 30, 0, -99.9, 99.9}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(UseStandin(L"working"));
        SetSpatialMode(r, c.mode);
        r->rearSpeaker = c.rear;
        SetEffectValue(PARAM_SPATIAL_WIDTH, c.width);
        SetEffectValue(PARAM_SPATIAL_ROTATION, c.rotation);
        ASSERT_TRUE(InitSpatialRenderer(r, 44100)) << Error();
        // Priming records are dropped so that only the applies of the next block are compared.
        ResetStandin();
        std::vector<float> block = Music(128);
        ProcessSpatialAudio(r, block.data(), 128, 1.0f);
        std::vector<StandinApply> applied = Applies();
        ASSERT_EQ(applied.size(), c.azimuths.size()) << c.mode;
        for (size_t k = 0; k < applied.size(); ++k) {
            double got = Azimuth(applied[k]), want = c.azimuths[k];
            // Compared modulo 360, so for example -90 and 270 count as equal.
            double diff = std::fmod(std::fabs(got - want), 360.0);
            EXPECT_LT(std::min(diff, 360.0 - diff), 0.01) << "mode " << c.mode << " source " << k << ": " << got;
            // The default listener position keeps every source in the horizontal plane.
            EXPECT_NEAR(applied[k].y, 0.0f, 1e-6f);
        }
    }
    // A listener standing on the source: straight ahead.
    IPLVector3 d = ComputeSourceDirection(0.0f, 0.0f, 0.0f, -1.0f);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, -1.0f);
    // Azimuth 90 with height 2 gives (1, -2, 0) normalised, so x is 1/sqrt(5) and y is -2/sqrt(5).
    d = ComputeSourceDirection(90.0f, 0.0f, 2.0f, 0.0f);
    EXPECT_NEAR(d.x, 1.0f / std::sqrt(5.0f), 1e-6f);
    EXPECT_NEAR(d.y, -2.0f / std::sqrt(5.0f), 1e-6f);
}

TEST_F(Renderer, PassesDryWhenNotReadyOrTheLockIsBusy)
{
    ASSERT_TRUE(UseStandin(L"working"));
    std::vector<float> in = Music(512), out = in;
    // Before any start, processing leaves the buffer as it was.
    ProcessSpatialAudio(r, out.data(), 512, 1.0f);  // not started
    EXPECT_EQ(out, in);
    ASSERT_TRUE(InitSpatialRenderer(r, 44100));
    // The UI thread holding the lock: the block passes untouched.
    EnterCriticalSection(&r->lock);
    HANDLE mixer = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* v = static_cast<std::vector<float>*>(p);
            ProcessSpatialAudio(GetSpatialRenderer(), v->data(), 512, 1.0f);
            return 0;
        },
        &out, 0, nullptr);
    ASSERT_NE(mixer, nullptr);
    // The mixer must not wait for the lock: it returns within the timeout and leaves the block
    // dry.
    EXPECT_EQ(WaitForSingleObject(mixer, 10000), WAIT_OBJECT_0);
    CloseHandle(mixer);
    LeaveCriticalSection(&r->lock);
    EXPECT_EQ(out, in);
}
