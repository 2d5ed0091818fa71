#pragma once
// The text reader itself (TextReadVC3) over the real page-turn and scroll containers and
// real typesetting. The catalogue and chapter queries are the fakes the tests answer; the
// chrome (panel, lists, tutorial) and read-aloud are recording stand-ins, since their
// layers sit above the reader; the query engine is a real one over the test's files.

#include "reader/containers/scroll_fixture.h"

#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/controls/value_controls.h"
#include "reader/controllers/ReaderSpeaker.h"
#include "reader/controllers/TextReadVC3.h"
#include "reader/controllers/TextChromeHooks.h"

class FakeTextChrome : public TextChromeHooks
{
public:
    kit::View *createTextReaderSettingBar(TextReadVC2 *) override
    {
        auto *panel = new kit::View(QRectF(0, 844, 390, 300));
        panel->setAutoresizingMask(kit::FlexibleTopMargin | kit::FlexibleLeftMargin |
                                   kit::FlexibleRightMargin);
        (new kit::Slider(panel))->setTag(15);
        for (int tag : {16, 17, 18, 19, 20, 21, 22, 200, 201, 202})
            (new kit::Button(kit::Button::Custom, panel))->setTag(tag);
        ++panelsMade;
        return panel;
    }
    double brightness() const override { return level; }
    kit::TableView *createList(List kind, TextReadVC2 *, const QRectF &frame) override
    {
        if (kind == List::Font) return nullptr; // as the chrome of this program answers
        made.push_back(kind);
        return new kit::TableView(frame);
    }
    void reloadList(List kind, kit::TableView *) override { reloads.push_back(kind); }
    kit::View *createTutorialView(std::vector<int> *types,
                                  const std::vector<QRectF> *rects) override
    {
        tutorialTypes = types;
        tutorialRects = rects;
        return new kit::View(QRectF(0, 0, 390, 844));
    }
    void checkAutoDark(kit::ViewController *) override { ++autoDarkChecks; }

    double level = 0.6;
    int panelsMade = 0;
    std::vector<List> made;
    std::vector<List> reloads;
    std::vector<int> *tutorialTypes = nullptr;
    const std::vector<QRectF> *tutorialRects = nullptr;
    int autoDarkChecks = 0;
};

class FakeSpeaker : public ReaderSpeaker
{
public:
    explicit FakeSpeaker(QStringList &log) : m_log(log) {}
    void setReader(TextReadVC3 *reader) override { m_log << (reader ? "reader" : "no reader"); }
    void beginSpeak() override { m_log << QStringLiteral("begin"); }
    void stopSpeak() override { m_log << QStringLiteral("stop"); }
    fnd::Value getSpeakingRecord() override { return record; }

    fnd::Value record;

private:
    QStringList &m_log;
};

// Records a reader notification's posts.
class NoteCounter
{
public:
    explicit NoteCounter(const QString &name)
    {
        fnd::NotificationCenter::defaultCenter().addObserver(
            name, &m_context, [this](const fnd::Notification &) { ++count; });
    }
    int count = 0;

private:
    QObject m_context;
};

class TextReaderTest : public ScrollTest
{
protected:
    void SetUp() override
    {
        ScrollTest::SetUp();
        store = std::make_unique<BookSourceModelManager>(
            services->root() + QStringLiteral("/sourceModelList.qbs"),
            BookSourceModelManager::Services{*services->config, *services->device, *services->app,
                                             *services->defaults, *shelf});
        engine = BookQueryManager::create(
            {*services->config, *services->app, *services->settings, *store, *services->books});
        ReaderServices installed = ReaderServices::current();
        installed.textChrome = &chrome;
        installed.records = services->records.get();
        installed.engine = engine.get();
        installed.makeSpeaker = [this] {
            auto speaker = std::make_unique<FakeSpeaker>(speech);
            speakers.push_back(speaker.get());
            return speaker;
        };
        ReaderServices::install(installed);
        // The tutorial shows on a first reading only; most tests read on.
        services->defaults->set(QStringLiteral("text_tutorialed1"), true);
        // The settings' files are the run's: each test starts from the defaults.
        for (const char *key : {"tr_fontSize", "tr_autoDarkModel", "tr_speakType"})
            setSetting(key, fnd::Value());
        for (const char *key : {"cacheTip", "tr_touchZoomType"})
            services->defaults->remove(QString::fromLatin1(key));
    }

    // The text reader on a catalogue of n chapters, opened at the record in the turn type.
    TextReadVC3 *openText3(int n, const fnd::Value &record, int turnType)
    {
        setSetting("tr_turnPageType", turnType);
        auto *reader = TextReadVC3::create();
        book = shelvedBook();
        reader->setDicFatBook(book);
        reader->setSourceType(QStringLiteral("text"));
        push(reader);
        reader->tryOpenRecord(record, QString());
        catalog.reply(catalogue(n));
        settle();
        return reader;
    }
    // The reader's book starts without bookmarks (the files are the run's).
    void clearBookMarks(TextReadVC3 *reader)
    {
        QFile::remove(reader->bookDirPath() + QStringLiteral("/bookMark2.plist"));
        services->records->clearMemoryCacheByFileName(QStringLiteral("bookMark2.plist"),
                                                      reader->bookDirPath());
    }
    // The page shown.
    static const ReadPageModel *shown(TextReadVC3 *reader)
    {
        ReadPageContainerProtocol *c = reader->pageContainer();
        return c ? c->curPageModel() : nullptr;
    }
    // A tap in the middle of zone i.
    void tapZone(TextReadVC3 *reader, int zone)
    {
        driver.tapAt(reader->arrZoomRect()[size_t(zone)].center());
        settle();
    }

    FakeTextChrome chrome;
    QStringList speech;
    std::vector<FakeSpeaker *> speakers;
    std::unique_ptr<BookSourceModelManager> store;
    std::shared_ptr<BookQueryManager> engine;
};
