// A feed dripped by a slow but moving server for two minutes, with one
// pause of 24 seconds in it, still loads whole: neither the stall time-out
// (30 s without a byte) nor the feed's whole deadline cuts it. Long by
// nature: it only waits (a program of its own, started first and run beside
// the other tests), and costs wall time, no work.
#include "http_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "online/podcast_feed.h"

TEST(PodcastSlowFeed, AFeedDrippedForTwoMinutesLoadsWhole)
{
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Slow Line</title>";
    for (int n = 1; n <= 48; ++n)
        feed += "<item><title>Part " + std::to_string(n) + "</title><enclosure url=\"https://media.example/slow/" +
                std::to_string(n) + ".mp3\" type=\"audio/mpeg\"/></item>";
    feed += "</channel></rss>";
    // A piece every five seconds for two minutes (longer than a fetch of
    // any other kind may take), and once a pause just short of the stall
    // time-out.
    const int pieces = 24;
    const size_t pausedPiece = 12;
    http_test::Route drip;
    drip.raw = [&](http_test::Sockets& ws, SOCKET client, const std::string&, const std::atomic<bool>& stop) {
        if (!ws.SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
                                    std::to_string(feed.size()) + "\r\nConnection: close\r\n\r\n"))
            return;
        size_t size = (feed.size() + pieces - 1) / pieces;
        // Each piece at its own time from the last, however late a busy
        // machine wakes this thread.
        auto due = std::chrono::steady_clock::now();
        for (size_t at = 0; at < feed.size() && !stop; at += size) {
            if (at > 0)
                due += std::chrono::seconds(at / size == pausedPiece ? 24 : 5);
            while (!stop && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!ws.SendAll(client, feed.substr(at, size)))
                return;
            due = std::chrono::steady_clock::now();
        }
    };
    http_test::Server server;
    ASSERT_TRUE(server.Ready());
    server.Add("/slow", drip);

    auto started = std::chrono::steady_clock::now();
    std::wstring title;
    std::vector<PodcastEpisode> episodes;
    feeds::FeedFetchReport report;
    ASSERT_TRUE(FetchPodcastFeed(server.Url("/slow"), title, episodes, L"", L"", &report));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(130));
    EXPECT_EQ(title, L"Slow Line");
    ASSERT_EQ(episodes.size(), 48u);
    EXPECT_EQ(episodes.back().title, L"Part 48");
    EXPECT_EQ(report.bytesReceived, feed.size());
}
