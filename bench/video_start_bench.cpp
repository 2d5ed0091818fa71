// From tapping an episode in the video reader to its first picture on the player's surface
// (the address query answered at once, as from the cache; the clip fetched through the
// loopback stream proxy) against a bare QMediaPlayer with a QVideoWidget opening the same clip
// straight from the same loopback server, until its first picture. Manual time: each round
// ends when the picture arrives; stopping the player is not counted.
//
// The clip is made at start with GStreamer's command-line tool (scripts/make-video-clips.sh);
// without it, or without a decoder, the benchmarks report an error and print no ratio.

#include "media/video/VideoPlayerVC.h"
#include "media/video/VideoReadVC.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/window.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/controllers/ReaderServices.h"

#include "ratio_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoSink>
#include <QVideoWidget>

#include <httplib.h>

#include <thread>

namespace {

// Serves the clips folder on 127.0.0.1 from a thread of its own.
struct ClipSite
{
    ClipSite()
    {
        const QString script = QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/make-video-clips.sh");
        QProcess::execute(QStringLiteral("bash"), {script, dir.path()});
        made = QFile::exists(dir.path() + QStringLiteral("/ep1.avi"));
        server.set_mount_point("/clips", dir.path().toStdString());
        // As web servers do: a small reply is not held back waiting for the reader's ack of
        // its head (40 ms on a kept-alive connection).
        server.set_tcp_nodelay(true);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~ClipSite()
    {
        server.stop();
        thread.join();
    }
    QString url(int n) const
    {
        return QStringLiteral("http://127.0.0.1:%1/clips/ep%2.avi").arg(port).arg(n);
    }

    QTemporaryDir dir;
    httplib::Server server;
    int port = 0;
    bool made = false;
    std::thread thread;
};

ClipSite &site()
{
    static ClipSite s;
    return s;
}

// Processes events until done() holds; false after 20 s.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Answers the catalogue with the site's clips and each episode's address on the next turn of
// the loop, as a cached reply arrives.
class InstantQueries final : public ReaderCatalogQuery, public ReaderChapterQuery
{
public:
    QString queryCatalog(fnd::Dict book, LPNetWorkDelegate *target, QObject *guard,
                         int cachePolicy) override
    {
        fnd::Array list;
        for (int n = 1; n <= 3; ++n)
            list.append(
                fnd::Dict{{"title", QStringLiteral("第%1集").arg(n)}, {"url", site().url(n)}});
        const fnd::Dict info{{"querySourceName", book.value(QStringLiteral("_useSName"))},
                             {"queryBook", book},
                             {"cachePolicy", cachePolicy},
                             {"parserParams", fnd::Dict{{"responseUrl", site().url(1)}}}};
        QPointer<QObject> g(guard);
        QTimer::singleShot(0, [target, g, list, info] {
            if (g) target->lpNetWorkDelegateQueryFinish(fnd::Dict{{"list", list}}, {}, info);
        });
        return {};
    }
    QString queryChapter(fnd::Dict, const fnd::Value &cpInfo, qint64 cpIndex,
                         const fnd::Dict &userInfo, LPNetWorkDelegate *target, QObject *guard,
                         int) override
    {
        if (!target) return {}; // the prefetch
        fnd::Dict info = userInfo.deepCopy();
        info.set(QStringLiteral("cpIndex"), cpIndex);
        info.set(QStringLiteral("parserParams"), fnd::Dict{{"queryInfo", cpInfo}});
        QPointer<QObject> g(guard);
        const fnd::Value reply = cpInfo[QStringLiteral("url")];
        QTimer::singleShot(0, [target, g, reply, info] {
            if (g) target->lpNetWorkDelegateQueryFinish(reply, {}, info);
        });
        return {};
    }
    QString errorByUserInfo(const fnd::Dict &) override { return {}; }
};

struct Reader
{
    Reader()
    {
        ReaderServices services;
        services.catalog = &queries;
        ReaderServices::install(services);
        ReaderChapterQuery::install(&queries);
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
        auto *nav = new kit::NavigationController(new kit::ViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        reader = VideoReadVC::create();
        reader->setDicFatBook(fnd::Dict{{"bookName", QStringLiteral("彩条三集")},
                                        {"author", QStringLiteral("测试台")},
                                        {"_useSName", QStringLiteral("测试影院")}});
        reader->setSourceType(QStringLiteral("video"));
        nav->pushViewController(reader, false);
        reader->tryOpenRecord(fnd::Dict{{"cpIndex", 0}}, QString());
        spinUntil([this] { return reader->tableView()->numberOfRowsInSection(0) == 3; });
        reader->playerCon()->stop();
    }

    InstantQueries queries;
    std::unique_ptr<kit::Window> window;
    VideoReadVC *reader = nullptr;
};

Reader &reader()
{
    // Kept to the end of the process: its window must not outlive the application object in
    // static destruction.
    static Reader *r = new Reader;
    return *r;
}

void BM_TapToFirstFrame(benchmark::State &state)
{
    if (!site().made) return state.SkipWithError("no clip (gst-launch-1.0 missing)");
    VideoReadVC *vc = reader().reader;
    int row = 0;
    for (auto _ : state) {
        VideoSurface *surface = vc->playerVC()->surface();
        const qint64 before = surface->pictureCount();
        QElapsedTimer t;
        t.start();
        vc->tableViewDidSelectRowAtIndexPath(vc->tableView(), {0, row});
        if (!spinUntil([&] { return surface->pictureCount() > before; }))
            return state.SkipWithError("no picture");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        vc->playerCon()->stop();
        row = (row + 1) % 3;
    }
}
BENCHMARK(BM_TapToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BarePlayerFirstFrame(benchmark::State &state)
{
    if (!site().made) return state.SkipWithError("no clip (gst-launch-1.0 missing)");
    static QVideoWidget *widget = [] {
        auto *w = new QVideoWidget;
        w->resize(390, 219);
        w->show();
        return w;
    }();
    QMediaPlayer player;
    player.setVideoOutput(widget);
    int n = 1;
    for (auto _ : state) {
        bool shown = false;
        const QMetaObject::Connection c =
            QObject::connect(widget->videoSink(), &QVideoSink::videoFrameChanged,
                             [&](const QVideoFrame &f) { shown = shown || f.isValid(); });
        QElapsedTimer t;
        t.start();
        player.setSource(QUrl(site().url(n)));
        player.play();
        if (!spinUntil([&] { return shown; })) return state.SkipWithError("no picture");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        QObject::disconnect(c);
        player.stop();
        player.setSource(QUrl());
        n = n % 3 + 1;
    }
}
BENCHMARK(BM_BarePlayerFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return benchsupport::runWithRatios(
        argc, argv, {{"BM_TapToFirstFrame/manual_time", "BM_BarePlayerFirstFrame/manual_time"}});
}
