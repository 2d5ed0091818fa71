#pragma once
// The book detail: one multi-source book with its cover, facts, description, the sources
// that carry it, the catalogue summary and the reading position, and the ways onward (read,
// shelve, catalogue, source list, author search).
//
// The shown dictionary is shared: the shelf's own record when the book is shelved, and the
// engine's replies are merged into it in place. The screen redraws only for replies whose
// "queryBook" is that very dictionary.
//
// BookDetailController comes from a per-class reuse pool: create() hands out the first
// pooled screen that is on no stack (reset), or a new one; reuseClear() trims the pool.
//
// Main thread only.
#include "discovery/detail/BookDetailScrollView.h"
#include "engine/records/QueryRecords.h"
#include "ui/bases/LCMJRefreshBases.h"
#include "ui/widgets/EmptyStateView.h"

#include <QPointer>

class BookDetailVCBase : public LCMJRefreshScrollConBase
{
    Q_OBJECT
    // Screens open the detail by class name with the book to show.
    Q_PROPERTY(fnd::Value dicBook READ dicBook WRITE setDicBook)
public:
    ~BookDetailVCBase() override;

    BookDetailScrollView *scrollViewDetail() const { return m_detailView; }
    QString bookKey() const { return m_bookKey; }
    void setBookKey(const QString &key) { m_bookKey = key; }
    const fnd::Value &dicBook() const { return m_dicBook; }
    virtual void setDicBook(const fnd::Value &book) { m_dicBook = book; }

    kit::BarButtonItem *shupingBtn() const { return m_shupingBtn; }
    kit::Button *addBookShelfBtn() const { return m_addBookShelfBtn; }
    kit::Button *beginReadBtn() const { return m_beginReadBtn; }

    void onBeginReadEvent();
    void onShupingBtnEvent();
    void onAddBookShelfEvent();
    void resetAllInfo();
    void resetBookInfo();
    void resetSourceInfo();
    void resetCatalogInfo();
    QString keyWordBase() override;
    // Back to a new screen; the bar items go with the navigation item's.
    void reuseReset() override;

    // The description as shown: without a leading "简介：", runs of spaces as one, each run
    // of line breaks as one empty line, trimmed.
    static QString cleanDescription(const QString &desc);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    QString m_bookKey;
    fnd::Value m_dicBook;

private:
    static void registerDetailScrollView();

    QPointer<BookDetailScrollView> m_detailView;
    kit::BarButtonItem *m_shupingBtn = nullptr;
    QPointer<kit::Button> m_addBookShelfBtn;
    QPointer<kit::Button> m_beginReadBtn;
};

class BookDetailController : public BookDetailVCBase, public LPNetWorkDelegate
{
    Q_OBJECT
public:
    // A screen from the pool, reset; a new one when every pooled screen is on a stack.
    static BookDetailController *create();
    // clearAll: drop the pool; else keep only its last screen, reset.
    static void reuseClear(bool clearAll);
    // The pooled screens, oldest first.
    static std::vector<BookDetailController *> pool();

    ~BookDetailController() override;

    void reuseReset() override;
    // Hands over the book to show; a shelved book is shown as the shelf's own record,
    // which learns the given book's sources.
    void setDicBook(const fnd::Value &book) override;

    bool catalogLoading() const { return m_catalogLoading; }

    void updateCatalog();
    void updateSource();
    bool updateDetail();
    void refreshControl_onLoadFirstPage() override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    void onSearchBookSourceResponse(const fnd::Dict &userInfo);
    // The source's error over the page when the book's detail failed to load, with "重试";
    // nullptr or hidden otherwise. While it shows, the book cannot be put on the shelf.
    ui::EmptyStateView *loadErrorView() const { return m_loadError; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    BookDetailController() = default;
    void dropTrialBook();
    void takeSiteFacts(const fnd::Value &detail, const QString &sourceName);
    void showLoadError(const QString &text);
    void hideLoadError();
    friend BookDetailController *ui::createScreen<BookDetailController>();

    bool m_catalogLoading = false;
    // The site in use when the page last showed or asked for the book's detail.
    QString m_detailSource;
    QPointer<ui::EmptyStateView> m_loadError;
    QObject m_observer;
};
