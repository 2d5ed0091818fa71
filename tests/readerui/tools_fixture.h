#pragma once
// The in-book tools over the real query engine: a book imported from a file (chapter files
// in its folder and its catalogue) read through the engine with no network, the record
// store's real files, and readers opened through a recording app shell.

#include "chrome_fixture.h"
#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/files.h"
#include "platform/kit/alerts/hud.h"
#include "ui/bases/AppHost.h"
#include "support/event_loop.h"

#include <QDir>

class ToolsTest : public ChromeTest
{
protected:
    void SetUp() override
    {
        ChromeTest::SetUp();
        store = std::make_unique<BookSourceModelManager>(
            services->root() + QStringLiteral("/sourceModelList.qbs"),
            BookSourceModelManager::Services{*services->config, *services->device, *services->app,
                                             *services->defaults, *shelf});
        engine = BookQueryManager::create(
            {*services->config, *services->app, *services->settings, *store, *services->books});
        ReaderServices installed = ReaderServices::current();
        installed.engine = engine.get();
        installed.records = services->records.get();
        ReaderServices::install(installed);
        ui::UiServices installedUi = ui::UiServices::current();
        installedUi.host = &host;
        ui::UiServices::install(installedUi);
    }
    void TearDown() override
    {
        fnd::dispatch::waitForGlobal();
        ChromeTest::TearDown();
    }

    // A book imported from a file: chapter i's text is texts[i], its file "i.txt".
    fnd::Dict localBook(const std::vector<QString> &texts,
                        const QString &name = QStringLiteral("本地书"))
    {
        fnd::Dict book{{QStringLiteral("bookName"), name},
                       {QStringLiteral("author"), QStringLiteral("我")}};
        BookSourceManagerBase(*store, *services->app)
            .addLocalSource(book, QStringLiteral("localSourceText"), QStringLiteral("末章"));
        const QString folder = services->app->getBookDir(book).toString();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        fnd::Array list;
        for (size_t i = 0; i < texts.size(); ++i) {
            const QString file = QStringLiteral("%1.txt").arg(i);
            fnd::files::writeAtomically(folder + u'/' + file, texts[i].toUtf8());
            list.append(fnd::Dict{{QStringLiteral("title"), QStringLiteral("第%1章").arg(i + 1)},
                                  {QStringLiteral("url"), file}});
        }
        catalog = list;
        fnd::plist::writeFile(folder + QStringLiteral("/localSourceText"),
                              fnd::Dict{{QStringLiteral("list"), list}});
        shelf->addBook(book);
        fnd::dispatch::waitForGlobal();
        return book;
    }

    // Runs the main loop until pred holds (the engine answers on its workers).
    template <class Pred> bool waitFor(Pred pred) { return testsupport::waitUntil(pred, 60000); }

    kit::Hud *hud() const
    {
        for (kit::View *v : nav->view()->subviews())
            if (auto *h = dynamic_cast<kit::Hud *>(v)) return h;
        return nullptr;
    }

    struct Opened
    {
        fnd::Dict book;
        QString source;
        fnd::Value record;
    };
    // The app shell: the readers it was asked to open.
    class RecordingHost final : public ui::AppHost
    {
    public:
        explicit RecordingHost(std::vector<Opened> &opened) : m_opened(opened) {}
        void openReader(fnd::Dict book, const QString &source, const fnd::Value &record) override
        {
            m_opened.push_back({book, source, record});
        }
        fnd::Value activeAudioBook() const override { return {}; }
        void clearActiveAudioReader() override {}
        void showAudioMiniBar(bool) override {}
        void startAutoBackups() override {}

    private:
        std::vector<Opened> &m_opened;
    };
    std::unique_ptr<BookSourceModelManager> store;
    std::shared_ptr<BookQueryManager> engine;
    fnd::Array catalog;
    std::vector<Opened> opened;
    RecordingHost host{opened};
};
