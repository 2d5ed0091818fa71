#pragma once
// Readers (the reader bases over the app's real services, a fake catalogue and page
// container) whose tool-bar events are recorded instead of acted on, with the real chrome
// factory installed; the tip's fades run on a stepped frame clock.

#include "platform/kit/views/display_link.h"
#include "reader/controllers/reader_fixture.h"
#include "readerui/toolbar/ToolBarCreator.h"

#include <QDir>

class RecordingReader : public TestReader
{
public:
    static RecordingReader *create() { return ui::createScreen<RecordingReader>(); }
    void onToolBarEvent(kit::Control *button) override { tags.push_back(button->tag()); }
    void onPageSliderEvent(kit::Slider *) override { ++sliderMoves; }
    void onPageSliderEndEvent(kit::Slider *) override { ++sliderEnds; }

    std::vector<int> tags;
    int sliderMoves = 0;
    int sliderEnds = 0;
};

class ChromeTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        ReaderServices installed = ReaderServices::current();
        installed.bars = &creator();
        ReaderServices::install(installed);
    }

    // A new launch with this remote configuration; the shelf and the readers' services
    // follow the new services.
    void reconfigure(const fnd::Dict &config)
    {
        configure(config);
        removeShelfFile();
        shelf = std::make_unique<BookShelfManager>(
            shelfPath(),
            BookShelfManager::Services{*services->app, *services->settings, *services->device,
                                       *services->defaults, *services->records, *services->books});
        ReaderServices installed = ReaderServices::current();
        installed.shelf = shelf.get();
        installed.books = services->books.get();
        installed.app = services->app.get();
        installed.defaults = services->defaults.get();
        ReaderServices::install(installed);
    }

    static readerui::ToolBarCreator &creator()
    {
        return readerui::ToolBarCreator::sharedInstance();
    }

    RecordingReader *openRecording(const fnd::Dict &book,
                                   const QString &type = QStringLiteral("text"))
    {
        RecordingReader *reader = RecordingReader::create();
        reader->setDicFatBook(book);
        reader->setSourceType(type);
        push(reader);
        return reader;
    }

    // Moves a bar into the visible area, as the reader does when it shows the bars.
    static void showAt(kit::View *bar, double y)
    {
        bar->setFrame(QRectF(0, y, bar->frame().width(), bar->frame().height()));
    }

    static QString screenshotPath(const QString &name)
    {
        const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name;
    }
};
