/*
 * Tests a queue that gathers texts spoken from any thread and speaks them, when the window handles
 * a posted MSG_SPEECH_PENDING, as one utterance joined with ", " under the front item's interrupt
 * flag. Results are read from the transcript file that the speech kit writes once StartTranscript
 * has named it. SetUp names the transcript, creates a small window whose procedure calls
 * SpeakQueued, publishes it as gMainWindow and starts the queue. Nothing is spoken until this
 * thread pumps its messages, so each test queues texts first and then pumps. TearDown shuts the
 * queue down before it pumps the leftovers and destroys the window.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/app_window.h"
#include "foundation/window_messages.h"
#include "foundation/paths.h"
#include "foundation/speech_queue.h"
#include "speech_transcript.h"
#include "test_files.h"

namespace {

// The transcript sits beside the test executable, so every test in this process uses the same file
// and deletes it to start afresh.
std::wstring TranscriptPath() { return GetExecutableFolder() + L"\\speech.txt"; }

// The whole file: these tests check its lines as written.
std::string Transcript() { return test_files::ReadBytes(TranscriptPath()); }

// Draining happens only here, on the thread that owns the window, which is the test thread that
// pumps.
LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_SPEECH_PENDING) {
        SpeakQueued();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Handles every message already queued. A text queued by any thread has
// posted its message before its Speak call returned, so once the producers
// are done (or joined) there is nothing still on its way.
void PumpAll()
{
    MSG msg;
    // A null window takes posted messages for every window of this thread, so the pending-speech
    // message is found without naming the window.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Pumps until the transcript holds the expected text or a deadline passes,
// then once more so that late extra lines would show.
std::string PumpUntil(const std::string& expected)
{
    // Five seconds at most. A transcript that never matches is returned as it stands, so the
    // EXPECT shows what was written instead.
    DWORD deadline = GetTickCount() + 5000;
    // The whole file is compared, so the loop ends as soon as the text matches exactly. A shorter
    // or partial transcript keeps it pumping.
    while (Transcript() != expected && GetTickCount() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
    PumpAll();
    return Transcript();
}

class SpeechQueue : public ::testing::Test {
protected:
    HWND window = nullptr;
    void SetUp() override
    {
        test_window::StartTranscript(TranscriptPath());
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SpeechQueueTestWindow";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        gMainWindow = window;
        ASSERT_TRUE(InitSpeechQueue());
        // The transcript is deleted again after InitSpeechQueue, so each test's file holds only
        // what the test itself caused.
        DeleteFileW(TranscriptPath().c_str());
    }
    void TearDown() override
    {
        // Shutdown comes before the final pump, so a message still posted finds the queue off and
        // writes nothing (see the shutdown test). gMainWindow is cleared before the window goes.
        ShutdownSpeechQueue();
        PumpAll();
        gMainWindow = nullptr;
        DestroyWindow(window);
        DeleteFileW(TranscriptPath().c_str());
    }
};

}  // namespace

// Three entry points, all called before any pump, end up in one queue. The front item asks to
// interrupt, so there is one "stop" and a single "say" with flag 1, and the third item's false
// flag has no effect.
TEST_F(SpeechQueue, TextsQueuedBeforeTheDrainAreOneUtterance)
{
    SpeakUtf8String("first", true);
    SpeakWide(L"second", true);
    SpeakWideString(L"third", false);
    EXPECT_EQ(PumpUntil("stop\nsay\t1\tfirst, second, third\n"), "stop\nsay\t1\tfirst, second, third\n");
}

TEST_F(SpeechQueue, JoiningCases)
{
    struct Item {
        const char* text;
        bool interrupt;
    };
    struct Case {
        std::vector<Item> items;
        const char* expected;
    };
    // Empty texts are left out of the join, and a queue holding only empty texts writes nothing at
    // all, not even "stop". Non-ASCII UTF-8 comes out byte for byte.
    const Case cases[] = {
        // The front item's flag governs: no stop before this one.
        {{{"a", false}, {"b", true}}, "say\t0\ta, b\n"},
        {{{"", true}}, ""},
        {{{"", true}, {"x", true}}, "stop\nsay\t1\tx\n"},
        {{{"a", true}, {"", true}, {"b", false}}, "stop\nsay\t1\ta, b\n"},
        {{{"Caf\xC3\xA9 \xE6\x9D\xB1", true}}, "stop\nsay\t1\tCaf\xC3\xA9 \xE6\x9D\xB1\n"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty transcript, so its expected text is the whole file.
        DeleteFileW(TranscriptPath().c_str());
        for (const Item& item : c.items)
            SpeakUtf8(item.text, item.interrupt);
        EXPECT_EQ(PumpUntil(c.expected), c.expected) << c.items.size();
    }
}

// Four threads each queue 50 texts before any pump, and they interleave freely. The check is that
// all 200 land in one utterance and that each thread's own texts keep their order.
TEST_F(SpeechQueue, ProducerThreadsBeforeThePumpKeepTheirOrder)
{
    const int threads = 4, perThread = 50;
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
        producers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                SpeakUtf8String("t" + std::to_string(t) + "-" + std::to_string(i), true);
        });
    for (std::thread& p : producers)
        p.join();
    PumpAll();
    std::string text = Transcript();
    // "stop\n" (5) + "say\t" (4) + "1\t" (2) is the 11-byte prefix. substr(11, size - 12) also
    // drops the final newline, which leaves only the joined texts.
    ASSERT_EQ(text.rfind("stop\nsay\t1\t", 0), 0u) << text;
    ASSERT_EQ(text.back(), '\n');
    std::string joined = text.substr(11, text.size() - 12);
    ASSERT_EQ(joined.find('\n'), std::string::npos) << "one utterance only";
    std::vector<int> next(threads, 0);
    std::string part;
    int count = 0;
    size_t pos = 0;
    // Splits on ", ". part[1] is the thread digit, which works because there are fewer than ten
    // threads, and next[t] demands t's indices 0, 1, 2, … with no gap.
    while (pos <= joined.size()) {
        size_t comma = joined.find(", ", pos);
        part = joined.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int t = part[1] - '0';
        ASSERT_EQ(part, "t" + std::to_string(t) + "-" + std::to_string(next[t])) << joined;
        ++next[t];
        ++count;
        if (comma == std::string::npos)
            break;
        pos = comma + 2;
    }
    EXPECT_EQ(count, threads * perThread);
}

// With gMainWindow null, calls from this thread or another queue nothing, so the later pump finds
// nothing. Shutdown then writes only "stop", drops the undrained text and refuses later calls from
// any thread, and even a direct SpeakQueued writes nothing.
TEST_F(SpeechQueue, NothingIsQueuedWithoutTheWindowOrAfterShutdown)
{
    gMainWindow = nullptr;
    std::thread([] { SpeakUtf8("before the window", true); }).join();
    SpeakWide(L"still no window", true);
    gMainWindow = window;
    EXPECT_EQ(PumpUntil(""), "");

    SpeakUtf8("never drained", true);
    ShutdownSpeechQueue();
    EXPECT_EQ(Transcript(), "stop\n") << "shutdown silences and drops the queue";
    SpeakUtf8("after shutdown", true);
    std::thread([] { SpeakWideString(L"after shutdown, other thread", true); }).join();
    EXPECT_EQ(PumpUntil("stop\n"), "stop\n");
    SpeakQueued();
    EXPECT_EQ(Transcript(), "stop\n");

    // Back on, as a new main window would do.
    ASSERT_TRUE(InitSpeechQueue());
    DeleteFileW(TranscriptPath().c_str());
    SpeakUtf8("again", true);
    EXPECT_EQ(PumpUntil("stop\nsay\t1\tagain\n"), "stop\nsay\t1\tagain\n");
}

// Producers racing with the shutdown never reach a dead lock or a deleted
// one: they either queue before it or are refused after it.
TEST_F(SpeechQueue, ProducersRacingWithShutdown)
{
    // Twenty rounds. Sleep(2) lets the producers queue some texts first, and stop is set only
    // after the shutdown, so calls keep arriving across it. Each round joins, pumps the leftovers
    // and restarts the queue, and the final check shows it still speaks.
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> producers;
        for (int t = 0; t < 3; ++t)
            producers.emplace_back([&stop] {
                while (!stop.load())
                    SpeakUtf8("x", true);
            });
        Sleep(2);
        ShutdownSpeechQueue();
        stop = true;
        for (std::thread& p : producers)
            p.join();
        PumpAll();
        ASSERT_TRUE(InitSpeechQueue());
    }
    DeleteFileW(TranscriptPath().c_str());
    SpeakUtf8("alive", true);
    EXPECT_EQ(PumpUntil("stop\nsay\t1\talive\n"), "stop\nsay\t1\talive\n");
}
