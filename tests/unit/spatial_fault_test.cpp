// Faults inside the 3D library while playing: caught on the mixing thread
// by the guard, the lock left free, the processor taken off by the UI
// thread, the report spoken, playback going on and 3D audio working again
// at the next key, also a key pressed before the report came (which then
// leaves 3D on). Also the start failure's box and the guard itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "audio_test_support.h"
#include "foundation/window_messages.h"
#include "playback/effects/fault_guard.h"
#include "playback/playlist.h"
#include "playback/transport.h"
#include "shell/command_ids.h"
#include "spatial_test_support.h"

using namespace spatial_test;

namespace {

using Fault = PlayingTone;

// Whether another thread can take the lock (this one could anyway: it is
// re-entrant).
bool LockFreeForOthers(SpatialRenderer* r)
{
    struct Probe {
        SpatialRenderer* r;
        bool took = false;
    } probe{r};
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* pr = static_cast<Probe*>(p);
            pr->took = TryEnterCriticalSection(&pr->r->lock) != FALSE;
            if (pr->took)
                LeaveCriticalSection(&pr->r->lock);
            return 0;
        },
        &probe, 0, nullptr);
    WaitForSingleObject(t, 10000);
    CloseHandle(t);
    return probe.took;
}

}  // namespace

TEST_F(Fault, AFaultWhilePlayingIsReportedAndTheNextKeyWorks)
{
    struct Case {
        const char* kind;
        int mode;
        bool isFloat;
        const char* report;
    } const cases[] = {
        {"av", 0, true,
         "3D Audio crashed at step 5 dot 160 with exception 0xC0000005. 120 is fill, 130 is deinterleave, 150 is "
         "surround, 160 is binaural, 170 is done."},
        {"ill", 1, true,
         "3D Audio crashed at step 5 dot 150 with exception 0xC000001D. 120 is fill, 130 is deinterleave, 150 is "
         "surround, 160 is binaural, 170 is done."},
        {"delay", 0, false,
         "3D Audio crashed at step 9 dot 160 with exception 0xC06D007E. 120 is fill, 130 is deinterleave, 150 is "
         "surround, 160 is binaural, 170 is done."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(UseStandin(L"fault_process"));
        SetEnv("PHONON_STANDIN_FAULT", c.kind);
        SetEffectValue(PARAM_SPATIAL_MODE, float(c.mode));
        Tone tone;
        tone.isFloat = c.isFloat;
        Play(tone);
        ToggleEffect(FX_SPATIAL_AUDIO);
        ASSERT_TRUE(Heard("3D Audio enabled")) << c.kind;
        ASSERT_TRUE(Heard(c.report)) << c.kind;
        SpatialRenderer* r = GetSpatialRenderer();
        EXPECT_FALSE(IsEffectEnabled(FX_SPATIAL_AUDIO));
        EXPECT_EQ(gSpatialDsp, 0u);
        EXPECT_FALSE(r->ready);
        EXPECT_TRUE(LockFreeForOthers(r)) << c.kind;
        // Playback goes on.
        QWORD before = BASS_ChannelGetPosition(gOutputStream, BASS_POS_BYTE);
        EXPECT_TRUE(Until([&] { return BASS_ChannelGetPosition(gOutputStream, BASS_POS_BYTE) > before + 4000; }));
        EXPECT_EQ(BASS_ChannelIsActive(gOutputStream), DWORD(BASS_ACTIVE_PLAYING));

        // The next key starts 3D audio at once, and it renders.
        size_t saidBefore = Said().size();
        ToggleEffect(FX_SPATIAL_AUDIO);
        EXPECT_TRUE(Until([&] { return Said().size() > saidBefore; }));
        EXPECT_EQ(Said().back(), "3D Audio enabled");
        EXPECT_NE(gSpatialDsp, 0u);
        EXPECT_TRUE(Until([&] {
            for (const StandinApply& a : Applies())
                if (a.firstIn != 0.0f)
                    return true;
            return false;
        })) << c.kind;
        Stop();
    }
}

TEST_F(Fault, AKeyBeforeTheReportStarts3DAgainAndTheReportLeavesItOn)
{
    const std::string report =
        "3D Audio crashed at step 5 dot 160 with exception 0xC0000005. 120 is fill, 130 is deinterleave, 150 is "
        "surround, 160 is binaural, 170 is done.";
    ASSERT_TRUE(UseStandin(L"fault_process"));
    SetEffectValue(PARAM_SPATIAL_MODE, 0.0f);
    Tone tone;
    Play(tone);
    Command(IDM_TOGGLE_3D_AUDIO);
    // Only speech is handled until the key, so the fault's report cannot be
    // taken before it however late the first words come.
    const ULONGLONG spoken = GetTickCount64() + 10000;
    bool enabled = false;
    while (!enabled && GetTickCount64() < spoken) {
        MSG message;
        while (PeekMessageW(&message, nullptr, MSG_SPEECH_PENDING, MSG_SPEECH_PENDING, PM_REMOVE))
            DispatchMessageW(&message);
        for (const std::string& s : Said())
            enabled = enabled || s == "3D Audio enabled";
        Sleep(5);
    }
    ASSERT_TRUE(enabled);
    // The fault on the mixing thread; its report waits in the queue.
    SpatialRenderer* r = GetSpatialRenderer();
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (r->ready && GetTickCount64() < deadline)
        Sleep(5);
    ASSERT_FALSE(r->ready) << "no fault";
    const size_t before = Said().size();
    Command(IDM_TOGGLE_3D_AUDIO);

    // The key says what it did, then the report still comes (together with
    // it when both were queued before the window spoke), and 3D stays on.
    auto since = [&] {
        std::vector<std::string> said = Said();
        std::string joined;
        for (size_t i = before; i < said.size(); ++i)
            joined += (joined.empty() ? "" : ", ") + said[i];
        return joined;
    };
    ASSERT_TRUE(Until([&] { return since().find(report) != std::string::npos; })) << since();
    EXPECT_EQ(since(), "3D Audio enabled, " + report);
    EXPECT_TRUE(IsEffectEnabled(FX_SPATIAL_AUDIO));
    EXPECT_NE(gSpatialDsp, 0u);
    const int applies = int(Applies().size());
    EXPECT_TRUE(Until([&] { return RendersSoundAfter(applies); })) << "3D renders again";
}

TEST_F(Fault, AFailedStartShowsItsTextAndSwitchesOff)
{
    ASSERT_TRUE(UseStandin(L""));
    Tone tone;
    Play(tone);
    ToggleEffect(FX_SPATIAL_AUDIO);
    ASSERT_TRUE(Heard("3D Audio disabled"));
    ASSERT_EQ(CaughtSpatialBoxes().size(), 1u);
    EXPECT_EQ(CaughtSpatialBoxes()[0],
              L"Failed to load phonon.dll from lib\\ folder. Make sure phonon.dll is in the lib subfolder "
              L"next to Velmora.exe.");
    EXPECT_FALSE(IsEffectEnabled(FX_SPATIAL_AUDIO));
    EXPECT_EQ(gSpatialDsp, 0u);
}

namespace {
// The box's own message loop, as MessageBoxW runs it: here the repeated
// track ends and starts again while the box is open.
DWORD gStreamUnderBox = 0;
void CatchBoxWhileTheTrackRepeats(const std::wstring& text)
{
    CatchSpatialBox(text);
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (gOutputStream == gStreamUnderBox && GetTickCount64() < deadline) {
        test_window::PumpMessages();
        Sleep(5);
    }
}
}  // namespace

TEST_F(Fault, AFailedStartGivesOneBoxWhileTheTrackRepeatsUnderIt)
{
    ASSERT_TRUE(UseStandin(L""));
    const std::wstring song = audio_test::TestPath(L"repeated.wav");
    ASSERT_TRUE(audio_test::WriteWav(song, 44100, 2, 44100 / 4, 440.0));
    gRepeatMode = REPEAT_TRACK;
    ReplacePlaylist({song});
    ASSERT_TRUE(PlayPlaylistItem(0, true));
    gStreamUnderBox = gOutputStream;
    SetSpatialErrorBoxHook(CatchBoxWhileTheTrackRepeats);
    Command(IDM_TOGGLE_3D_AUDIO);
    EXPECT_NE(gOutputStream, gStreamUnderBox) << "the track started again under the box";
    EXPECT_EQ(CaughtSpatialBoxes().size(), 1u);
    EXPECT_FALSE(IsEffectEnabled(FX_SPATIAL_AUDIO));
    EXPECT_TRUE(Heard("3D Audio disabled"));
    SetSpatialErrorBoxHook(CatchSpatialBox);
    gRepeatMode = REPEAT_OFF;
    ReleaseAudioStreams();
    ReplacePlaylist({});
}

TEST(Guard, CatchesFaultsOnlyInsideAndLeavesOtherExceptionsAlone)
{
    DWORD code = 0;
    // A C++ exception thrown and caught inside the guarded call is not a fault.
    bool caught = false;
    auto cpp = [&] {
        try {
            throw std::runtime_error("inside");
        } catch (const std::exception&) {
            caught = true;
        }
    };
    EXPECT_TRUE(RunFaultGuarded([](void* p) { (*static_cast<decltype(cpp)*>(p))(); }, &cpp, &code));
    EXPECT_TRUE(caught);

    // Nested: the inner guard takes the fault, the outer body goes on.
    struct Nest {
        bool innerCaught = false;
        DWORD innerCode = 0;
        bool after = false;
    } nest;
    bool outer = RunFaultGuarded(
        [](void* p) {
            auto* n = static_cast<Nest*>(p);
            n->innerCaught = !RunFaultGuarded([](void*) { *static_cast<volatile int*>(nullptr) = 1; }, nullptr,
                                              &n->innerCode);
            n->after = true;
        },
        &nest, &code);
    EXPECT_TRUE(outer);
    EXPECT_TRUE(nest.innerCaught);
    EXPECT_EQ(nest.innerCode, 0xC0000005u);
    EXPECT_TRUE(nest.after);

    // Many in a row: the guard is armed afresh every time.
    for (int i = 0; i < 50; ++i) {
        code = 0;
        EXPECT_FALSE(RunFaultGuarded([](void*) { __builtin_trap(); }, nullptr, &code));
        EXPECT_EQ(code, 0xC000001Du);
    }
    EXPECT_FALSE(IsGuardedFault(0xE06D7363u));
    EXPECT_FALSE(IsGuardedFault(EXCEPTION_STACK_OVERFLOW));
    EXPECT_TRUE(IsGuardedFault(0xC06D007Eu));
}
