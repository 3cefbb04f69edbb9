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

  void For(int durationMs, int stallAtMs = -1, int stallMs = 0) {
    uint64_t end = ms + uint64_t(durationMs);
    uint64_t nextTick = ms + 10;
    int64_t low = queued;
    for (; ms < end; ms += 2) {
      bool stalled = stallAtMs >= 0 && ms >= uint64_t(stallAtMs) && ms < uint64_t(stallAtMs + stallMs);
      if (ms >= nextTick) {
        if (!stalled) queued = std::max<int64_t>(0, queued - kPeriod);
        nextTick += 10;
      }
      low = std::min(low, queued);
      queued += fill.Observe(queued, ms, true);
    }
    lowest.push_back(low);
  }
};

}  // namespace

TEST(DeviceFill, SteadyDeviceKeepsTheBaseQueue) {
  Device r;
  r.For(3000);
  EXPECT_EQ(r.fill.Target(), r.fill.Base());
  EXPECT_EQ(r.fill.Base(), Ms(DeviceFill::kBaseMs));
  EXPECT_LE(r.queued, r.fill.Base());
  EXPECT_GT(r.lowest.back(), 0) << "the device never ran dry";
}

TEST(DeviceFill, StallsRaiseTheQueueBeyondTheLongestAndCalmShrinksItBack) {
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

TEST(DeviceFill, ALateLookRaisesTheQueueAndAnEmptyDeviceIsAnUnderrun) {
  DeviceFill fill(kRate, kBuffer, kPeriod);
  EXPECT_EQ(fill.Observe(0, 0, false), fill.Base());  // silence: nothing to count
  EXPECT_EQ(fill.Target(), fill.Base());
  EXPECT_EQ(fill.Observe(kPeriod / 2, 4, true), fill.Base() + Ms(DeviceFill::kLateStepMs) - kPeriod / 2);
  EXPECT_TRUE(DeviceFill::IsUnderrun(0, true));
  EXPECT_FALSE(DeviceFill::IsUnderrun(0, false));
  EXPECT_FALSE(DeviceFill::IsUnderrun(1, true));
}

TEST(DeviceFill, AShortBufferBoundsEverything) {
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
