// The app's stream proxy takes the size bound of its "lcaudio" cache from the settings, as
// they stand at each play.

#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "media/playback/PlaybackServices.h"
#include "platform/net/http_client.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"
#include "support/peak_memory.h"
#include "ui/bases/UiServices.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace {

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Reads the address whole as the player does, keeping nothing; the bytes read.
qint64 playWhole(const QUrl &url)
{
    net::Request r;
    r.url = url.toString();
    auto got = std::make_shared<std::atomic<qint64>>(0);
    auto done = std::make_shared<std::atomic<bool>>(false);
    r.onBody = [got](const char *, qsizetype n) {
        *got += n;
        return true;
    };
    net::HttpClient::shared().send(r, [done](const net::Response &) { *done = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done->load(); }, 30000));
    return got->load();
}

TEST(AudioCacheSetting, TheAppsProxyKeepsItsCacheWithinTheSizeSet)
{
    constexpr qint64 kTrack = 3 << 20;
    const std::string track(size_t(kTrack), 'x');
    testsupport::LoopbackServer server;
    server.server().Get(R"(/t\d+\.mp3)", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(track, "audio/mpeg");
    });
    ASSERT_TRUE(server.start());
    const QString cache =
        LCCommonTool::sharedInstance().cacheDirPath() + QStringLiteral("/lcaudio");
    const auto address = [&](int n) {
        return PlaybackServices::current().proxiedUrl(
            QUrl(server.url(QStringLiteral("/t%1.mp3").arg(n))), {}, QString(), true);
    };
    // Under the default bound two tracks are kept whole; then the user sets 16 MB.
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(playWhole(address(n)), kTrack);
    EXPECT_GE(folderBytes(cache), 2 * kTrack);
    ASSERT_TRUE(ui::UiServices::current().settings->setObject(16, QStringLiteral("audio_cacheMB")));
    const testsupport::PeakWatch peak;
    for (int n = 3; n <= 10; ++n) {
        EXPECT_EQ(playWhole(address(n)), kTrack);
        EXPECT_LE(folderBytes(cache), qint64(16) << 20) << "after track " << n;
    }
    // The server's copy of each reply counts here too.
    if (peak.canMeasure())
        std::printf("eight tracks of 3 MiB under a 16 MB bound: peak memory growth %.1f MiB, "
                    "%.2f s\n",
                    peak.growthMiB(), peak.seconds());
    // The newest tracks are the ones kept.
    const int hits = server.totalHits();
    EXPECT_EQ(playWhole(address(10)), kTrack);
    EXPECT_EQ(server.totalHits(), hits);
}

} // namespace
