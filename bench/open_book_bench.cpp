// Opening a local book at its saved place: a 5 MB text of 600 chapters imported with the
// shelf's importer and shelved, its reading record at chapter 300; the app's open-reader entry
// opens the text reader (real engine, chapter files, typesetting, chrome) and the time runs
// until the first page is drawn. Against reading that chapter's file, decoding it and laying
// out one page of it with QTextLayout in the same run. Goal: 2.0 or less.

#include "app/AppDelegate.h"
#include "app/core_wiring.h"
#include "app/discovery_wiring.h"
#include "app/readerui_wiring.h"
#include "core/constants/AppConfig.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/window.h"
#include "reader/containers/ReadPageContainerProtocol.h"
#include "reader/controllers/TextReadVC3.h"
#include "shelf/local/LocalTextImport.h"
#include "storage/shelf/BookShelfManager.h"

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>
#include <QTextLayout>

#include "ratio_main.h"

namespace {

constexpr int kChapters = 600;
constexpr int kSavedChapter = 300;
const QSizeF kColumn(342, 748);

QString chapter(int n)
{
    QString text = QStringLiteral("第%1章 山路\n").arg(n + 1);
    static const QString line = QStringLiteral("　　山风吹过竹林，少年握紧手中的木棍，望向远处的城"
                                               "墙。天色将晚，炊烟从坡下的村子升起来。\n");
    while (text.size() < 2900)
        text += line;
    return text;
}

struct Book
{
    Book()
    {
        kit::setAnimationsEnabled(false);
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        wireCoreHooks();
        wireScreens();
        app = new AppDelegate;
        wireReaderChrome();
        wireDiscovery();
        kit::Application::shared().setDelegate(app);
        kit::Application::shared().launch();
        fnd::UserDefaults::standard().set(QStringLiteral("text_tutorialed1"), true);

        QString text;
        for (int i = 0; i < kChapters; ++i)
            text += chapter(i);
        const QString file = home.filePath(QStringLiteral("山路.txt"));
        fnd::files::writeAtomically(file, text.toUtf8());
        const auto chapters = shelf::loadLocalTextFile(file);
        AppConfig &config = AppConfig::sharedInstance();
        const shelf::LocalBookInfo info{QStringLiteral("山路"), QStringLiteral("某人"), QString()};
        fnd::Dict probe{{"bookName", info.bookName}, {"author", info.author}};
        const QString dir = config.getBookDir(probe).toString();
        shelf::writeLocalBookFiles(dir, *chapters);
        BookSourceManagerBase sources(BookSourceModelManager::sharedInstance(), config);
        book = shelf::shelveLocalBook(BookShelfManager::sharedInstance(), sources, config, info,
                                      chapters->back().title);
        chapterFile = dir + QStringLiteral("/localSourceText%1").arg(kSavedChapter);
        bytes = double(text.toUtf8().size());
    }
    kit::NavigationController *navigation() const
    {
        return dynamic_cast<kit::NavigationController *>(app->window()->rootViewController());
    }

    QTemporaryDir home;
    AppDelegate *app = nullptr;
    fnd::Dict book;
    QString chapterFile;
    double bytes = 0;
};

Book &book()
{
    static Book *b = new Book;
    return *b;
}

bool showsContent(TextReadVC3 *reader)
{
    ReadPageContainerProtocol *c = reader ? reader->pageContainer() : nullptr;
    const ReadPageModel *m = c ? c->curPageModel() : nullptr;
    return m && m->pageStatus() == ReadPageModel::StatusContent;
}

// Notes the first paint, in the app's own painting pass, made while the reader on top shows
// its page.
class PagePainted : public QObject
{
public:
    explicit PagePainted(Book &b) : m_book(b) { qApp->installEventFilter(this); }
    ~PagePainted() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted)
            painted =
                showsContent(dynamic_cast<TextReadVC3 *>(m_book.navigation()->topViewController()));
        return false;
    }

private:
    Book &m_book;
};

void BM_OpenBookAtSavedPlace(benchmark::State &state)
{
    Book &b = book();
    const fnd::Dict record{{"cpIndex", kSavedChapter}, {"progress", 0.0f}};
    for (auto _ : state) {
        PagePainted page(b);
        b.app->openReader(b.book, QString(), record);
        // Until the first page is drawn.
        while (!page.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        auto *reader = dynamic_cast<TextReadVC3 *>(b.navigation()->topViewController());
        if (reader->pageContainer()->curPageModel()->nCpIndex() != kSavedChapter)
            state.SkipWithError("the book did not open at its saved chapter");
        state.PauseTiming();
        b.navigation()->popToRootViewController(false);
        // What the closed reader left running (the neighbours' prefetch that follows its
        // first paint: the decision on a worker, the queries sent back on the main thread,
        // their typesetting) settles here, not inside the next open's time.
        for (int hop = 0; hop < 3; ++hop) {
            QCoreApplication::processEvents();
            fnd::dispatch::waitForGlobal();
        }
        QCoreApplication::processEvents();
        // The closed reader goes now, not inside the next open's time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["MB"] = b.bytes / 1e6;
}
BENCHMARK(BM_OpenBookAtSavedPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chapter's file read and decoded, and one page of it laid out line by line.
void BM_ChapterPageLayout(benchmark::State &state)
{
    Book &b = book();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(18);
    int lines = 0;
    for (auto _ : state) {
        const QString text = QString::fromUtf8(fnd::files::readAll(b.chapterFile));
        QTextLayout layout(text, font);
        layout.beginLayout();
        double y = 0;
        lines = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(kColumn.width());
            if (y + line.height() > kColumn.height()) break;
            line.setPosition(QPointF(0, y));
            y += line.height() + 8;
            ++lines;
        }
        layout.endLayout();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_ChapterPageLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_HOME")) qputenv("QUORVEL_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    book();
    return benchsupport::runWithRatios(
        argc, argv, {{"BM_OpenBookAtSavedPlace/real_time", "BM_ChapterPageLayout/real_time"}});
}
