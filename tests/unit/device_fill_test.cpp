// How much the mixing thread keeps queued in the device: little while the
// device is steady, more for a while after it stalled or the mixing thread
// came late, never more than the buffer allows.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/device_fill.h"

using velmora::audio::DeviceFill;

namespace {

constexpr int kRate = 48000;
constexpr int64_t kPeriod = kRate / 100;  // 10 ms ticks
constexpr int64_t kBuffer = kRate / 2;    // 500 ms

int64_t Ms(int ms) { return int64_t(kRate) * ms / 1000; }

// A device that plays one period per tick; the mixing thread looks every
// 2 ms and writes what the fill asks. `stallAt`/`stallMs`: the ticks stop
// for a while.
struct Device {
    uint64_t ms = 0;
    int64_t queued = Ms(DeviceFill::kBaseMs);  // primed, as the output does
    DeviceFill fill{kRate, kBuffer, kPeriod};
    std::vector<int64_t> lowest;  // the lowest queue seen while sound played

    void For(int durationMs, int stallAtMs = -1, int stallMs = 0)
    {
        uint64_t end = ms + uint64_t(durationMs);
        uint64_t nextTick = ms + 10;
        int64_t low = queued;
        for (; ms < end; ms += 2) {
            bool stalled = stallAtMs >= 0 && ms >= uint64_t(stallAtMs) && ms < uint64_t(stallAtMs + stallMs);
            if (ms >= nextTick) {
                if (!stalled)
                    queued = std::max<int64_t>(0, queued - kPeriod);
                nextTick += 10;
            }
            low = std::min(low, queued);
            queued += fill.Observe(queued, ms, true);
        }
        lowest.push_back(low);
    }
};

}  // namespace

TEST(DeviceFill, SteadyDeviceKeepsTheBaseQueue)
{
    Device r;
    r.For(3000);
    EXPECT_EQ(r.fill.Target(), r.fill.Base());
    EXPECT_EQ(r.fill.Base(), Ms(DeviceFill::kBaseMs));
    EXPECT_LE(r.queued, r.fill.Base());
    EXPECT_GT(r.lowest.back(), 0) << "the device never ran dry";
}

TEST(DeviceFill, StallsRaiseTheQueueBeyondTheLongestAndCalmShrinksItBack)
{
    struct Case {
        int stallMs;
        int64_t atLeast, atMost;
    };
    // One skipped tick is no stall. A longer stop: the queue covers it and a
    // margin (ticks land on a 10 ms grid, so the stop measured is up to a tick
    // longer or a look shorter). Very long: capped.
    const int margin = DeviceFill::kMarginMs;
    const Case cases[] = {
        {10, Ms(DeviceFill::kBaseMs), Ms(DeviceFill::kBaseMs)},
        {60, Ms(60 + margin - 2), Ms(60 + margin + 12)},
        {120, Ms(120 + margin - 2), Ms(120 + margin + 12)},
        {400, Ms(DeviceFill::kMostMs), Ms(DeviceFill::kMostMs)},
    };
    for (const Case& c : cases) {
        Device r;
        r.For(500);
        r.For(1000, int(r.ms) + 100, c.stallMs);
        EXPECT_GE(r.fill.Target(), c.atLeast) << c.stallMs;
        EXPECT_LE(r.fill.Target(), c.atMost) << c.stallMs;
        EXPECT_LE(r.queued, r.fill.Target()) << c.stallMs;
        // Ten calm seconds take kShrinkMs off, down to the base at the least.
        int64_t raised = r.fill.Target();
        r.For(DeviceFill::kCalmMs + 100);
        EXPECT_EQ(r.fill.Target(), std::max(r.fill.Base(), raised - Ms(DeviceFill::kShrinkMs))) << c.stallMs;
    }
}

TEST(DeviceFill, ALateLookRaisesTheQueueAndAnEmptyDeviceIsAnUnderrun)
{
    DeviceFill fill(kRate, kBuffer, kPeriod);
    EXPECT_EQ(fill.Observe(0, 0, false), fill.Base());  // silence: nothing to count
    EXPECT_FALSE(fill.RanDry());
    EXPECT_EQ(fill.Target(), fill.Base());
    EXPECT_EQ(fill.Observe(kPeriod / 2, 4, true), fill.Base() + Ms(DeviceFill::kLateStepMs) - kPeriod / 2);
    EXPECT_FALSE(fill.RanDry()) << "what was left still plays";

    // Each look after a write that left the base queued (40 ms): the queue
    // it finds, how long after the write, whether sound played meanwhile.
    struct Case {
        const char* name;
        int64_t queued;
        int afterMs;
        bool audible;
        bool dry;
    } const cases[] = {
        {"on time", Ms(30), 10, true, false},
        {"empty", 0, 10, true, true},
        {"empty, but silence played", 0, 10, false, false},
        // Wine's driver keeps a remainder that it cannot hand on: its queue
        // never shows empty, the clock tells.
        {"back later than the queue lasts", kPeriod, 60, true, true},
        {"back later, silence played", kPeriod, 60, false, false},
        {"back later, but the device stood still too", Ms(30), 60, true, false},
    };
    for (const Case& c : cases) {
        DeviceFill f(kRate, kBuffer, kPeriod);
        f.Observe(0, 1000, false);
        ASSERT_EQ(f.Observe(f.Base(), 1000, true), 0) << "the base is queued";
        f.Observe(c.queued, 1000 + uint64_t(c.afterMs), c.audible);
        EXPECT_EQ(f.RanDry(), c.dry) << c.name;
    }
}

TEST(DeviceFill, AShortBufferBoundsEverything)
{
    // A 50 ms buffer with 10 ms ticks: the base fits, growth stops a period short.
    DeviceFill fill(kRate, Ms(50), kPeriod);
    EXPECT_EQ(fill.Base(), Ms(40));
    EXPECT_EQ(fill.Most(), Ms(40));
    fill.Observe(Ms(40), 0, true);
    fill.Observe(Ms(30), 300, true);  // a 300 ms stall
    EXPECT_EQ(fill.Target(), Ms(40));
    DeviceFill tiny(kRate, Ms(20), kPeriod);
    EXPECT_EQ(tiny.Base(), Ms(20));
    EXPECT_EQ(tiny.Observe(0, 0, true), Ms(20));
}

namespace {

// Wine's driver in front of a sound server, as the fill meets it: the
// driver's queue (what the fill sees) drops one period per timer tick; it
// hands what it holds on to the server, which takes at most 25 ms, only on a
// tick or on a write; the server plays in real time. A late tick is followed
// by ticks 5 ms apart until they are back on their 10 ms grid, as the
// driver's timer catches up with the server's clock. `lateTicks`: how late
// each late tick is, in turn.
struct WineDevice {
    bool feed;
    std::vector<int> lateTicks;  // ms each late tick is late by, one after another
    uint64_t ms = 0;
    int64_t queued = Ms(DeviceFill::kBaseMs);  // primed
    int64_t waiting = queued;                  // in the driver, not yet handed on
    int64_t server = 0;
    int64_t dryMs = 0;     // ms the server had nothing to play
    int64_t queueSum = 0;  // for the mean queue
    int64_t looks = 0;
    DeviceFill fill{kRate, kBuffer, kPeriod, feed};

    void HandOn()
    {
        int64_t n = std::min(waiting, Ms(25) - server);
        if (n > 0) {
            waiting -= n;
            server += n;
        }
    }

    void For(int durationMs, int lateEveryMs = 0)
    {
        const uint64_t end = ms + uint64_t(durationMs);
        uint64_t due = ms + 10;  // the next tick's place on the grid
        uint64_t nextTick = due;
        uint64_t nextLate = lateEveryMs ? ms + uint64_t(lateEveryMs) : UINT64_MAX;
        size_t late = 0;
        for (; ms < end; ++ms) {
            // The server plays a millisecond.
            if (server >= Ms(1))
                server -= Ms(1);
            else {
                server = 0;
                ++dryMs;
            }
            if (ms >= nextTick) {
                queued = std::max<int64_t>(0, queued - kPeriod);
                HandOn();
                due += 10;
                nextTick = std::max(due, ms + 5);
                if (due >= nextLate && !lateTicks.empty()) {
                    nextTick = due + uint64_t(lateTicks[late++ % lateTicks.size()]);
                    nextLate += uint64_t(lateEveryMs);
                }
            }
            if (ms % 2 == 0) {  // the mixing thread looks every 2 ms
                int64_t w = fill.Observe(queued, ms, true);
                if (w > 0) {
                    queued += w;
                    waiting += w;
                    HandOn();
                }
                queueSum += queued;
                ++looks;
            }
        }
    }
    double MeanQueueMs() const { return double(queueSum) / double(looks) * 1000.0 / kRate; }
};

}  // namespace

TEST(DeviceFill, UnderWineLateTicksAreFedThroughAndTheQueueStaysAsShort)
{
    // Ticks every 10 ms, one in every 300 ms late by 12 to 22 ms: the server
    // keeps playing only when the fill hands sound on between ticks.
    const std::vector<int> late = {12, 18, 22, 15};
    WineDevice plain{false, late};
    plain.For(500);
    plain.dryMs = 0;
    plain.For(20000, 300);
    WineDevice fed{true, late};
    fed.For(500);
    fed.dryMs = 0;
    fed.For(20000, 300);
    EXPECT_GT(plain.dryMs, 0) << "the model shows the fault";
    EXPECT_EQ(fed.dryMs, 0);
    // Heard as soon as before: the mean queue no longer than without feeding.
    EXPECT_LE(fed.MeanQueueMs(), plain.MeanQueueMs() + 1.0);
    EXPECT_LE(fed.fill.Target(), fed.fill.Base() + Ms(DeviceFill::kMarginMs));
}

TEST(DeviceFill, UnderWineAStoppedDeviceIsFedOnlySoFar)
{
    DeviceFill fill(kRate, kBuffer, kPeriod, true);
    int64_t queued = Ms(DeviceFill::kBaseMs);
    for (uint64_t ms = 0; ms < 2000; ms += 2)
        queued += fill.Observe(queued, ms, true);
    // A second without a tick: what was written beyond the target is bounded.
    EXPECT_LE(queued, fill.Target() + kPeriod + Ms(DeviceFill::kFeedMostMs));
    EXPECT_LE(queued, kBuffer);
}
