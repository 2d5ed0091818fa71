// The demo video source over the real query engine and the demo site on loopback: an
// episode's reply (JSON with the clip's address and the site's Referer, made by the source's
// script) plays the clip the build made, through the proxy.

#include "video_fixture.h"

#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"

#include <QFile>

namespace {

// The engine's chapter query on an engine of the test's own.
class OwnEngineChapterQuery final : public ReaderChapterQuery
{
public:
    explicit OwnEngineChapterQuery(BookQueryManager &engine) : m_engine(engine) {}
    QString queryChapter(fnd::Dict book, const fnd::Value &cpInfo, qint64 cpIndex,
                         const fnd::Dict &userInfo, LPNetWorkDelegate *target, QObject *guard,
                         int cachePolicy) override
    {
        return m_engine.queryCpFileByBook(book, cpInfo, cpIndex, userInfo.deepCopy(),
                                          LPNetWorkDelegate::targetValue(target, guard),
                                          cachePolicy);
    }
    QString errorByUserInfo(const fnd::Dict &userInfo) override
    {
        return m_engine.getErrorByUserInfo(userInfo);
    }

private:
    BookQueryManager &m_engine;
};

} // namespace

TEST_F(VideoTest, TheDemoSourcesEpisodeReplyPlaysItsClip)
{
    if (!QFile::exists(testsupport::LoopbackServer::generatedDir() +
                       QStringLiteral("/sites/demo_video/clips/ep2.avi")))
        GTEST_SKIP() << "no clips were made (gst-launch-1.0 missing at build time)";
    testsupport::LoopbackServer demo(QStringLiteral("demo_video"));
    ASSERT_TRUE(demo.start());
    const QString name = QStringLiteral("测试影院");
    fnd::Dict model =
        fnd::json::parse(fnd::files::readAll(testsupport::LoopbackServer::fixturesDir() +
                                             QStringLiteral("/sources/demo_video.json")))[name]
            .dict()
            .deepCopy();
    for (const auto &[key, config] : model)
        if (config.isDict()) config.dict().set(QStringLiteral("host"), demo.baseUrl());
    model.set(QStringLiteral("sourceUrl"), demo.baseUrl());
    BookSourceModelManager store(services->root() + QStringLiteral("/sourceModelList.qbs"),
                                 BookSourceModelManager::Services{*services->config,
                                                                  *services->device, *services->app,
                                                                  *services->defaults, *shelf});
    store.addModels(fnd::Dict{{name, model}}, true, false, false, false, false);
    std::shared_ptr<BookQueryManager> engine = BookQueryManager::create(
        {*services->config, *services->app, *services->settings, store, *services->books});
    OwnEngineChapterQuery query(*engine);
    ReaderChapterQuery::install(&query);
    PlaybackServices playback = PlaybackServices::current();
    playback.defaultHeaders = [&engine] { return engine->getDefaultHttpHeaders(); };
    PlaybackServices::install(playback);

    // The catalogue as the site lists it (the engine's catalogue query is covered elsewhere).
    fnd::Array list;
    for (int n = 1; n <= 3; ++n)
        list.append(fnd::Dict{{"title", QStringLiteral("第%1集").arg(n)},
                              {"url", demo.url(QStringLiteral("/series/2001/%1.html").arg(n))}});
    auto *reader = VideoReadVC::create();
    fnd::Dict book{
        {"bookName", QStringLiteral("彩条三集")},
        {"author", QStringLiteral("测试台")},
        {"_useSName", name},
        {"_sourceIL", fnd::Dict{{name, fnd::Dict{{"detailUrl", demo.url("/series/2001/")}}}}}};
    shelf->addBook(book);
    reader->setDicFatBook(book);
    reader->setSourceType(QStringLiteral("video"));
    push(reader);
    reader->tryOpenRecord(fnd::Dict{{"cpIndex", 1}}, QString());
    catalog.reply(fnd::Dict{{"list", list}});
    settle();

    ASSERT_TRUE(testsupport::waitUntil([&] {
        fnd::dispatch::waitForGlobal();
        return backend()->hasItem();
    })) << hudTexts(reader->view()).join(u',').toStdString();
    EXPECT_EQ(reader->playerCon()->lastCpIndex(), 1);
    const QByteArray clip = fetch(backend()->source());
    EXPECT_EQ(clip.left(4), QByteArray("RIFF")); // an AVI file
    // The next episode's address is fetched ahead: its query holds the engine, which uses the
    // store of this test, until it is delivered.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        fnd::dispatch::waitForGlobal();
        return engine.use_count() == 1;
    }));
    ReaderChapterQuery::install(&chapters);
}
