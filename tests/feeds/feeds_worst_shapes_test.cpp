// Every reader of what the online services send, on a few MB of each of
// its worst shapes (worst_shapes.h), gives what it must: a reader whose
// time grew with the square of the document would run into the test's time
// limit here. On the documents of values they do not keep, the JSON
// readers hold no more memory than the text they read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#define VELMORA_BLOCK_SIZE _msize
#else
#include <malloc.h>
#define VELMORA_BLOCK_SIZE malloc_usable_size
#endif

#include "worst_shapes.h"

namespace {

std::atomic<long long> gLiveBytes{0};
std::atomic<long long> gPeakBytes{0};

}  // namespace

namespace {

void* Take(std::size_t n) noexcept
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        return nullptr;
    long long live = gLiveBytes += static_cast<long long>(VELMORA_BLOCK_SIZE(p));
    for (long long peak = gPeakBytes.load(); live > peak && !gPeakBytes.compare_exchange_weak(peak, live);) {
    }
    return p;
}

void Give(void* p) noexcept
{
    if (!p)
        return;
    gLiveBytes -= static_cast<long long>(VELMORA_BLOCK_SIZE(p));
    std::free(p);
}

void* TakeOrThrow(std::size_t n)
{
    void* p = Take(n);
    if (!p)
        throw std::bad_alloc();
    return p;
}

}  // namespace

// Every allocation of this program counted, to know the most held at once.
void* operator new(std::size_t n) { return TakeOrThrow(n); }
void* operator new[](std::size_t n) { return TakeOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace {

constexpr size_t kDocumentBytes = 4u << 20;

}  // namespace

TEST(WorstShapes, EveryReaderGivesWhatItMustInProportionalTimeAndMemory)
{
    for (const shapes::Shape& shape : shapes::FeedShapes()) {
        SCOPED_TRACE(shape.name);
        std::string expected;
        std::string document = shape.make(kDocumentBytes, expected);
        ASSERT_GE(document.size(), kDocumentBytes);
        long long before = gLiveBytes.load();
        gPeakBytes = before;
        std::string got = shape.read(document);
        long long held = gPeakBytes.load() - before;
        EXPECT_EQ(got.substr(0, 200), expected.substr(0, 200));
        EXPECT_EQ(got.size(), expected.size());
        // The text the reader works on is the document widened; beyond it
        // the reader holds what it keeps, never a copy of every value.
        if (shape.keepsLittle) {
            EXPECT_LE(held, static_cast<long long>((sizeof(wchar_t) + 1) * document.size()) + (1 << 20))
                << held / (1 << 20) << " MiB held";
        }
    }
}
