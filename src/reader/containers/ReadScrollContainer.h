#pragma once
// The scrolled presentation of a book: one continuous vertical list in which each held
// chapter is a section and each typeset page a row as high as typesetting measured it.
// The list grows at both ends (the pull-down header, the pull-up footer and a prefetch of
// the chapter after the last visible one), keeping the text on screen still when rows
// arrive above it, and drops chapters far above the reader. Loading and error rows stand
// in for chapters not typeset yet; an error is shown for ten seconds and retried when its
// row is drawn again later. Auto-read lives here: a display link that moves the list by
// whole physical pixels, skipping frames for the slow speeds.
//
// Threading: everything runs on the main thread except typesetting. Chapters come through
// the chapter loader, which typesets each reply on the worker that delivers it (over copies
// made on the main thread) and hands it over on the main thread, where it is checked and
// placed; the chapters out are the loader's.

#include "platform/kit/lists/table_view.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/navigation/view_controller.h"
#include "reader/containers/ReadErrorView.h"
#include "reader/containers/ReadPageContainer.h"
#include "reader/containers/ReadPageContainerProtocol.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kit {
class DisplayLink;
class Hud;
} // namespace kit
class ReadScrollContainer;
class ReadVCBase2;

// One row: a typeset page, or the loading or error state of its chapter.
class ReadScrollContainerCell : public kit::TableViewCell, public ReadErrorViewDelegate
{
public:
    explicit ReadScrollContainerCell(const QString &reuseIdentifier);
    ~ReadScrollContainerCell() override;

    ReadPageModel &pageModel() { return m_pageModel; }
    const ReadPageModel &pageModel() const { return m_pageModel; }
    ReadErrorView *errorView() const { return m_errorView; }
    ReadScrollContainer *container() const { return m_container; }
    void setContainer(ReadScrollContainer *container) { m_container = container; }
    kit::Hud *loadTip() const { return m_loadTip; }

    // The "章节加载中" HUD on the content view, or none.
    void showLoadTip(bool show);
    // A page entry (nullptr: nothing); subclasses draw it.
    virtual void showContent(const std::any *entry);
    // The error panel with the message; a null message hides it.
    virtual void showErrorView(const QString &message);
    // Retry (101) reloads the chapter here; the other buttons go to the reader.
    void readErrorViewDelegateBtnEvent(kit::Button *button) override;

protected:
    void layoutSubviews() override;

private:
    void placeErrorView();

    ReadPageModel m_pageModel;
    QPointer<ReadErrorView> m_errorView;
    QPointer<ReadScrollContainer> m_container;
    QPointer<kit::Hud> m_loadTip;
};

class ReadScrollContainer : public kit::ViewController,
                            public ReadPageContainerProtocol,
                            public kit::TableViewDataSource,
                            public kit::TableViewDelegate
{
public:
    // A failed chapter shows its error this long; a row drawn later retries it.
    static constexpr double kErrorShowSeconds = 10.0;
    // Once the current section reaches this index and a later chapter arrives, the
    // sections above are cut to kKeepAbove.
    static constexpr int kClearSection = 21;
    static constexpr int kKeepAbove = 10;
    // Auto-read starts this long after it is asked for or the view appears.
    static constexpr double kAutoReadDelay = 1.0;

    // A failure of a chapter: its message and when it happened (seconds since 1970).
    struct QueryError
    {
        QString title;
        double time = 0;
    };
    // Typesetting of one chapter reply, made on the main thread over copies of all it
    // reads and run on a worker: the pages, and one height per page appended to heights.
    using Division = ChapterTypesetting;

    explicit ReadScrollContainer(ReadVCBase2 *reader);
    ~ReadScrollContainer() override;

    ReadVCBase2 *reader() const { return m_reader; }
    void setReader(ReadVCBase2 *reader) { m_reader = reader; }
    kit::TableView *tableView() const { return m_tableView; }
    const std::vector<qint64> &arrCpIndex() const { return m_arrCpIndex; }
    const std::map<qint64, ReadPageEntries> &dicContents() const { return m_dicContents; }
    const std::map<qint64, std::vector<double>> &dicHeight() const { return m_dicHeight; }
    const std::map<qint64, QueryError> &dicQueryError() const { return m_dicQueryError; }
    // The chapters out (asked for, or being typeset).
    std::set<qint64> dicQuerying() const { return m_loader.chaptersOut(); }
    fnd::Value goRecordAfterLoadCp() const { return m_goRecordAfterLoadCp; }
    std::optional<kit::IndexPath> lastIndexPath() const { return m_lastIndexPath; }
    kit::DisplayLink *autoReadTimer() const { return m_autoReadTimer.get(); }
    qint64 autoReadRateGrade() const { return m_autoReadRateGrade; }
    qint64 autoReadUpdateCounter() const { return m_autoReadUpdateCounter; }
    qint64 autoReadUpdateInterval() const { return m_autoReadUpdateInterval; }
    double autoReadUpdatePx() const { return m_autoReadUpdatePx; }
    double autoReadPageH() const { return m_autoReadPageH; }
    bool autoRead() const { return m_autoRead; }

    // ---- Position
    // The chapter at the reading position, or 0.
    qint64 curCpIndex() const;
    // The row at the middle of the screen, else the middle visible row; none when empty.
    std::optional<kit::IndexPath> curIndexPath() const;
    // The screen the list is measured against (the window's size).
    QSizeF screenSize() const;

    // ---- Loading
    void onLoadPreCp();
    void onLoadNextCp();
    // The chapter after the last visible one.
    void loadMoreCp();
    // Sends chapter cp's query: empty when sent, else the reason ("已经是最后一页" when the
    // chapter is held, out already or outside the catalogue).
    QString loadCp(qint64 cp);
    // Places a chapter's result (nullptr pages: it failed) and keeps the view still.
    void processPageData(const ReadPageEntries &pages, const fnd::Dict &userInfo,
                         const QString &cpTitle);
    // Scrolls to the waiting record, whose chapter c has arrived.
    void goRecordAfterLoadCp(qint64 c);
    // Drops the sections above section s but kKeepAbove.
    virtual void clearPreSection(int s);
    // hSoFar plus the height chapter cp takes in the list (one screen while it has no
    // pages); integer row heights, as the rows use them.
    double chapterHeight(qint64 cp, double hSoFar) const;

    // ---- ReadPageContainerProtocol
    const ReadPageModel *curPageModel() const override;
    void gotoRecord(const fnd::Value &record) override;
    void gotoNextCp(bool next) override;
    // Scrolls one screen of text down (next) or up, as the keyboard and the page zones do
    // on a desktop.
    void gotoNextPage(bool next) override;
    void clearPageData() override {}
    // The place the list was opened at while the row at the reading position is the one
    // opened at, else where that row starts; -1 without a measure.
    qint64 curPlace() const override;
    bool canAutoRead() const override { return true; }
    void startAutoRead() override;
    void stopAutoRead() override;
    void stopAutoReadTimer();
    void startAutoReadTimer();
    void autoReadTiming();

    // Reports a changed reading position to the reader (byReader: the user moved it).
    virtual void didPagingCompleted(bool byReader);

    // ---- Table
    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    bool tableViewShouldHighlightRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return false;
    }
    void scrollViewDidEndDragging(kit::ScrollView *, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView *) override;
    void scrollViewWillBeginDragging(kit::ScrollView *) override;
    void scrollViewDidEndScrollingAnimation(kit::ScrollView *) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The subclass's typesetting (none here: every chapter fails).
    virtual Division divisionResponse() const { return {}; }

    fnd::Array catalog() const;
    fnd::Dict fatBook() const;
    // Places within a chapter for subclasses whose rows have a measure (see
    // ReadPageContainer::placeOfPage); none here.
    virtual qint64 placeOfRow(const ReadPageEntries &, qint64) const { return -1; }
    virtual qint64 rowOfPlace(const ReadPageEntries &, qint64) const { return -1; }
    // The row heights of chapter cp for a subclass that corrects them; nullptr when the
    // chapter is not held.
    std::vector<double> *mutableHeights(qint64 cp);

private:
    bool held(qint64 cp) const;
    int sectionOf(qint64 cp) const;
    // A chapter's reply, typeset, from the loader (main thread).
    void onChapterLoaded(const ChapterLoader::Chapter &chapter);
    bool replyStillWanted(qint64 cp, const fnd::Dict &userInfo, const fnd::Value &queried) const;
    void endHeaderRefreshing();
    void endFooterRefreshing();
    // The offset moved by dy (real numbers; the list keeps any fraction).
    void shiftOffset(double dy);

    QPointer<ReadVCBase2> m_reader;
    kit::TableView *m_tableView = nullptr;
    std::vector<qint64> m_arrCpIndex;
    std::map<qint64, ReadPageEntries> m_dicContents;
    std::map<qint64, std::vector<double>> m_dicHeight;
    std::map<qint64, QueryError> m_dicQueryError;
    fnd::Value m_goRecordAfterLoadCp;
    // The place the list was opened at (a record's, kept through changes of the typesetting
    // and size) and its row (chapter, page), until the person scrolls to another row.
    qint64 m_openedPlace = -1;
    std::pair<qint64, qint64> m_openedRow{-1, -1};
    std::optional<kit::IndexPath> m_lastIndexPath;
    std::unique_ptr<kit::DisplayLink> m_autoReadTimer;
    qint64 m_autoReadRateGrade = 0;
    qint64 m_autoReadUpdateCounter = 0;
    qint64 m_autoReadUpdateInterval = 0;
    double m_autoReadUpdatePx = 1;
    double m_autoReadPageH = 0;
    bool m_autoRead = false;
    // The page model answered by curPageModel().
    mutable ReadPageModel m_curModel;
    ChapterLoader m_loader;
};
