// The tempo processors' output queue keeps every sample once and in order
// through growth, sliding to the front and give-backs.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "playback/tempo/sample_queue.h"

namespace {

// Produces in blocks of up to `maxPut` (giving back a random part unwritten,
// as a stretcher that made less than it had room for) and consumes in takes
// of up to `maxTake`, checking against a plain deque after each step.
void RunAgainstModel(unsigned seed, size_t maxPut, size_t maxTake, int steps)
{
    std::mt19937 rng(seed);
    SampleQueue queue;
    std::deque<float> model;
    float next = 0.0f;
    std::vector<float> out(maxTake);
    for (int step = 0; step < steps; ++step) {
        if (rng() % 2) {
            const size_t room = rng() % (maxPut + 1);
            const size_t unused = room ? rng() % (room + 1) : 0;
            float* at = queue.Extend(room);
            for (size_t i = 0; i + unused < room; ++i) {
                at[i] = next;
                model.push_back(next++);
            }
            queue.DropBack(unused);
        } else {
            const size_t want = rng() % (maxTake + 1);
            const size_t got = queue.Take(out.data(), want);
            ASSERT_EQ(got, std::min(want, model.size())) << "step " << step;
            for (size_t i = 0; i < got; ++i) {
                ASSERT_EQ(out[i], model.front()) << "step " << step << " sample " << i;
                model.pop_front();
            }
        }
        ASSERT_EQ(queue.size(), model.size()) << "step " << step;
        ASSERT_EQ(queue.empty(), model.empty());
    }
}

TEST(SampleQueue, KeepsOrderThroughGrowthSlidesAndGiveBacks)
{
    struct Case {
        size_t maxPut, maxTake;
    } cases[] = {
        {8, 8},        // balanced: the buffer is reused from the front
        {4096, 1024},  // producer ahead: the buffer grows while samples wait
        {16, 4096},    // consumer ahead: the queue keeps running empty
        {1000, 999},   // odd sizes: slides with samples still waiting
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "put " << c.maxPut << " take " << c.maxTake);
        RunAgainstModel(seed++, c.maxPut, c.maxTake, 4000);
    }
}

TEST(SampleQueue, SlidesWaitingSamplesToTheFrontBeforeGrowing)
{
    SampleQueue queue;
    float* at = queue.Extend(8);
    for (int i = 0; i < 8; ++i)
        at[i] = float(i);
    float out[8];
    ASSERT_EQ(queue.Take(out, 6), 6u);
    // Two samples wait at the end of the buffer; four more only fit after a
    // slide (or a growth) and must follow them.
    at = queue.Extend(4);
    for (int i = 0; i < 4; ++i)
        at[i] = float(8 + i);
    ASSERT_EQ(queue.Take(out, 8), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], float(6 + i));
    EXPECT_TRUE(queue.empty());
    // Giving back more than is queued leaves an empty queue, not a wrapped one.
    queue.Extend(3);
    queue.DropBack(10);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.Take(out, 8), 0u);
}

}  // namespace
