#pragma once
// The paged presentation of a book: a page view controller showing one page at a time,
// turned by sliding, curling or vertical sliding. It owns the pages of the chapters typeset
// around the reading position, fetches the current chapter through the chapter query and
// prefetches its neighbours, shows waiting and error pages, and reports every completed
// turn to the reader. Chapters come through the chapter loader; subclasses give its
// typesetting (divisionResponse) and name the page class (makeContentPage). Main thread
// only; typesetting and the prefetch decision run on worker threads over immutable copies.

#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/page_view_controller.h"
#include "reader/containers/ChapterLoader.h"
#include "reader/containers/ReadErrorView.h"
#include "reader/containers/ReadPageContainerProtocol.h"
#include "reader/controllers/ReadVCBase2.h"

#include <QImage>
#include <QPointer>

#include <any>
#include <map>
#include <memory>
#include <vector>

// The base of every content page.
class ReadPageContainerPage : public kit::ViewController
{
public:
    ReadPageModel &pageModel() { return m_pageModel; }
    const ReadPageModel &pageModel() const { return m_pageModel; }
    // A page entry (nullptr: nothing, the page waits) with its header title; removes any
    // error view.
    virtual void showContent(const std::any *entry, const QString &title);
    // The error panel with the message, over the page.
    virtual void showErrorView(const QString &message, const QString &title,
                               ReadErrorViewDelegate *delegate);
    ReadErrorView *errorView() const { return m_errorView; }

protected:
    void loadView() override;

private:
    ReadPageModel m_pageModel;
    QPointer<ReadErrorView> m_errorView;
};

// The back of a curling leaf: the page it was made from, mirrored.
class ReadPageContainerBg : public kit::ViewController
{
public:
    void mirroredByView(kit::View *view);
    QImage image() const { return m_image; }

protected:
    void loadView() override;

private:
    QImage m_image;
};

class ReadPageContainer : public kit::PageViewController,
                          public kit::PageViewDataSource,
                          public kit::PageViewDelegate,
                          public ReadErrorViewDelegate,
                          public ReadPageContainerProtocol
{
public:
    // Chapters held around the current one: this many before it and after it (the
    // prefetch window and one more on each side).
    static constexpr qint64 kKeepBefore = 2;
    static constexpr qint64 kKeepAfter = 4;

    // type: "tr_turnPageType" 0 slide, 1 curl, 2 vertical slide; options: the gap between
    // sliding pages.
    ReadPageContainer(ReadVCBase2 *reader, int type, const kit::PageViewOptions &options = {});
    ~ReadPageContainer() override;

    ReadVCBase2 *reader() const { return m_reader; }
    // nullptr: the reader let it go; nothing reaches the reader any more.
    void setReader(ReadVCBase2 *reader) { m_reader = reader; }
    bool reverse() const { return m_reverse; }
    void setReverse(bool reverse) { m_reverse = reverse; }
    // The chapters held, by index.
    const std::map<qint64, ReadPageEntries> &dicContents() const { return m_dicContents; }
    kit::Hud *loadCpTip() const { return m_loadCpTip; }
    ChapterLoader &chapterLoader() { return m_loader; }
    ReadPageContainerPage *curPageVC() const;
    // Every content page made (the pool, shown or idle).
    std::vector<ReadPageContainerPage *> contentPages() const;

    // ---- ReadPageContainerProtocol
    const ReadPageModel *curPageModel() const override;
    void gotoRecord(const fnd::Value &record) override;
    void gotoNextCp(bool next) override;
    void gotoNextPage(bool next) override;
    void clearPageData() override;
    // The place the page shown was opened at, else where its first entry starts; -1 while
    // its chapter is not held or the subclass has no measure.
    qint64 curPlace() const override;

    // ---- Positions
    // place: where in the chapter to open, in the subclass's measure (see pageOfPlace); when
    // given (not -1) and the subclass measures its entries, it picks the page.
    ReadPageContainerPage *gotoCp(qint64 cp, qint64 page, float progress, bool usePageIndex,
                                  bool directShow, kit::PageNavigationDirection direction,
                                  bool animated, qint64 place = -1);
    ReadPageContainerPage *showError(const QString &message, qint64 cp, bool directShow,
                                     kit::PageNavigationDirection direction, bool animated);
    kit::ViewController *gotoNextPage(bool next, bool directShow, kit::ViewController *preCon,
                                      bool animated);
    void showPage(kit::ViewController *page, kit::PageNavigationDirection direction, bool animated);

    // ---- Loading
    void loadCurCp();
    // The chapters a prefetch from chapter cp asks for: cp - 1, cp + 1 .. cp + 3 that exist
    // and are not held. Pure, for the worker.
    static std::vector<qint64> chaptersToPrefetch(qint64 cp, qint64 cpCount,
                                                  const std::vector<qint64> &held);
    // Prefetches around chapter cp once the page on screen has been drawn.
    void loadMoreCp(qint64 cp);
    // Pages of chapter k are ready (main thread).
    void onDivisionTextFinish(const ReadPageEntries &pages, qint64 k);

    // ---- Delegates
    kit::ViewController *viewControllerBefore(kit::PageViewController *,
                                              kit::ViewController *vc) override;
    kit::ViewController *viewControllerAfter(kit::PageViewController *,
                                             kit::ViewController *vc) override;
    void didFinishAnimating(kit::PageViewController *, bool finished,
                            const std::vector<kit::ViewController *> &previous,
                            bool completed) override;
    void readErrorViewDelegateBtnEvent(kit::Button *button) override;

protected:
    void viewDidLoad() override;
    // The typesetting of chapter replies, made over copies of what it reads (main thread).
    virtual ChapterTypesetting divisionResponse() const = 0;
    virtual ReadPageContainerPage *makeContentPage() = 0;
    // Places within a chapter, for subclasses whose entries have a measure that stays when
    // the chapter is typeset again (a text's characters): where page starts, and the page
    // holding a place (the last one for a place past the end). -1: no measure.
    virtual qint64 placeOfPage(const ReadPageEntries &pages, qint64 page) const;
    virtual qint64 pageOfPlace(const ReadPageEntries &pages, qint64 place) const;
    kit::ViewController *idlePageVC(bool back);

    fnd::Array catalog() const;
    fnd::Dict fatBook() const;

private:
    void resetLoadCpTip(bool show);
    void trimContents(qint64 around);
    void prefetchAround(qint64 cp);
    void sendChapterQuery(qint64 cp);
    // A chapter's reply, typeset: placed when it is the current chapter or one a turn can
    // reach, from the source in use.
    void onChapterLoaded(const ChapterLoader::Chapter &chapter);

    QPointer<ReadVCBase2> m_reader;
    bool m_reverse = false;
    std::map<qint64, ReadPageEntries> m_dicContents;
    std::vector<QPointer<ReadPageContainerPage>> m_contentPool;
    std::vector<QPointer<ReadPageContainerBg>> m_backPool;
    QPointer<kit::Hud> m_loadCpTip;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    ChapterLoader m_loader;
};
