// Many loads in a row: the pools stay at their cap and the memory of the app and of the
// web engine's processes levels off. The peak is printed for the record.

#include "webview_fixture.h"

#include "support/process_tree_memory.h"

#include <cstdio>

using namespace webtest;
using testsupport::treeResidentKiB;

TEST_F(WebViewTest, TwoHundredTasksInARowKeepMemoryBounded)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(allIdle(*fetcher));
    constexpr int kTasks = 200;
    constexpr int kWave = 20;
    const Dict plain{{"webView", 1}, {"webViewSniff", 0}, {"webViewJsDelay", 0}};
    // A sniffing task ends when the page's request is seen, else a delay after the page
    // finished (1 s by default). The page's request leaves its starved renderer later than that
    // when the whole suite runs beside this test: the window is widened so that the run
    // measures memory, not the machine's load.
    const Dict sniffing{{"webView", 1}, {"sourceRegex", "m3u8"}, {"webViewJsDelay", 30}};
    qint64 peak = 0, afterHalf = 0, atEnd = 0;
    int processes = 0;
    QStringList undelivered;
    for (int start = 0; start < kTasks; start += kWave) {
        std::vector<std::pair<QString, std::shared_ptr<Fetched>>> wave;
        for (int i = start; i < start + kWave; ++i) {
            const bool sniff = i % 4 == 3;
            const QString path = sniff ? QStringLiteral("/player.html?i=%1").arg(i)
                                       : QStringLiteral("/words.html?i=%1").arg(i);
            wave.emplace_back(path, fetch(path, sniff ? sniffing : plain));
        }
        for (const auto &[path, f] : wave) {
            ASSERT_TRUE(wait(f, 90000)) << path.toStdString();
            if (!f->data)
                undelivered
                    << QStringLiteral("%1 (status %2)").arg(path).arg(f->response.statusCode);
            int now = 0;
            peak = std::max(peak, treeResidentKiB(&now));
            processes = std::max(processes, now);
        }
        EXPECT_LE(int(fetcher->arrWebViewBase().size()), LPWebViewManager::kMaxViews);
        EXPECT_LE(int(fetcher->arrWebViewSniff().size()), LPWebViewManager::kMaxViews);
        ASSERT_TRUE(allIdle(*fetcher));
        if (start + kWave == kTasks / 2) afterHalf = treeResidentKiB();
    }
    atEnd = treeResidentKiB();
    EXPECT_TRUE(undelivered.isEmpty()) << undelivered.join(u", ").toStdString();
    std::printf("web views: %d tasks, proportional resident memory of the app and its %d web "
                "processes at most: peak %lld MiB, after %d tasks %lld MiB, after %d %lld MiB\n",
                kTasks, processes - 1, peak / 1024, kTasks / 2, afterHalf / 1024, kTasks,
                atEnd / 1024);
    RecordProperty("peak_mib", int(peak / 1024));
    // The second half of the run adds no lasting memory beyond noise.
    EXPECT_LT(atEnd, afterHalf + 128 * 1024);
}
