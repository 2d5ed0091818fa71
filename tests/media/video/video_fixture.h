#pragma once
// The video reader in the readers' fixture: the catalogue and episode-address queries are
// answered by the test; the player is a fake backend the test moves step by step, or the real
// one in the window tests. Addresses go through the real loopback stream proxy to a loopback
// site that notes each request's path and Referer.

#include "reader/containers/container_fixture.h"

#include "media/playback/PlaybackServices.h"
#include "media/video/VideoPlayerVC.h"
#include "media/video/VideoReadVC.h"
#include "media/video/VideoScreens.h"
#include "platform/kit/alerts/hud.h"
#include "support/event_loop.h"
#include "support/fake_media_backend.h"
#include "support/loopback_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <mutex>

// A site of episode files: "/v/<name>" answers a few bytes, notes the path, Referer and
// Cookie field, and sets the cookie "played=1".
class EpisodeSite
{
public:
    EpisodeSite()
    {
        server.server().Get(R"(/v/(.+))",
                            [this](const httplib::Request &req, httplib::Response &res) {
                                std::lock_guard lock(mutex);
                                seen.push_back({req.target, req.get_header_value("Referer"),
                                                req.get_header_value("Cookie")});
                                res.set_header("Set-Cookie", "played=1; Path=/");
                                res.set_content("episode", "video/webm");
                            });
        server.start();
    }
    ~EpisodeSite() { server.stop(); }
    QString url(const QString &name) const { return server.url(QStringLiteral("/v/") + name); }
    struct Seen
    {
        std::string path;
        std::string referer;
        std::string cookie;
    };
    std::vector<Seen> requests()
    {
        std::lock_guard lock(mutex);
        return seen;
    }

    testsupport::LoopbackServer server;
    std::mutex mutex;
    std::vector<Seen> seen;
};

class VideoTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        registerVideoScreens();
        PlaybackServices playback;
        if (useFakeBackend)
            playback.makeBackend = [this] {
                auto backend = std::make_unique<testsupport::FakeMediaBackend>();
                backends.push_back(backend.get());
                return backend;
            };
        // The test's chapter query gives no default header fields.
        playback.defaultHeaders = [] { return fnd::Value(); };
        PlaybackServices::install(playback);
    }
    void TearDown() override
    {
        ContainerTest::TearDown();
        PlaybackServices::install({});
    }

    // The catalogue of n episodes "第1集" ..., whose "url" is the given address of each.
    static fnd::Dict episodes(int n, const std::function<QString(int)> &url)
    {
        fnd::Array list;
        for (int i = 0; i < n; ++i)
            list.append(fnd::Dict{{QStringLiteral("title"), QStringLiteral("第%1集").arg(i + 1)},
                                  {QStringLiteral("url"), url(i)}});
        return fnd::Dict{{QStringLiteral("list"), list}};
    }

    VideoReadVC *openVideo(const fnd::Dict &catalogueReply, const fnd::Value &record)
    {
        auto *reader = VideoReadVC::create();
        reader->setDicFatBook(shelvedBook(QStringLiteral("短片集")));
        reader->setSourceType(QStringLiteral("video"));
        push(reader);
        reader->tryOpenRecord(record, QString());
        catalog.reply(catalogueReply);
        settle();
        return reader;
    }
    VideoReadVC *openVideo(int n, const fnd::Value &record = fnd::Dict{{"cpIndex", 0}})
    {
        return openVideo(
            episodes(n, [this](int i) { return site.url(QStringLiteral("%1.webm").arg(i + 1)); }),
            record);
    }

    testsupport::FakeMediaBackend *backend() { return backends.back(); }

    // Fetches an address (the proxy's) and waits for the whole reply.
    static QByteArray fetch(const QUrl &url)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        testsupport::waitUntil([reply] { return reply->isFinished(); });
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }

    // The texts (title and detail) of the HUDs shown in a view.
    static QStringList hudTexts(kit::View *view)
    {
        QStringList texts;
        for (QWidget *child : view->findChildren<QWidget *>())
            if (auto *hud = dynamic_cast<kit::Hud *>(child); hud && hud->isShowing())
                texts << hud->labelText() + QLatin1Char('|') + hud->detailsText();
        return texts;
    }

    bool useFakeBackend = true;
    EpisodeSite site;
    std::vector<testsupport::FakeMediaBackend *> backends;
};
