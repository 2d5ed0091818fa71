/*
 * Runs the page of one book: builds the scroll view and the two buttons below it, fills them from
 * the shown dictionary, and asks the book's site for detail and catalogue. The base class draws
 * and handles taps, while the derived one adds the pool, the requests and the trial prompt.
 * setDicBook chooses the dictionary and clears the last book's state, viewWillAppear draws it, and
 * viewDidAppear decides whether to refresh the detail and look for sites. Replies enter through
 * lpNetWorkDelegateQueryFinish and onSearchBookSourceResponse, which redraw and move on to
 * updateCatalog. m_catalogLoading and m_detailSource keep requests from being repeated.
 */
#include "discovery/detail/BookDetailController.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/detail/BookDetailScrollView.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/ScreenPool.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookRecord.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/records/ReadingRecord.h"
#include "engine/records/ScreenQuery.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/window.h"
#include "storage/shelf/BookKeys.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/CellClasses.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/EmptyStateView.h"

#include <QRegularExpression>

using fnd::Dict;
using fnd::Value;

namespace {

const discovery::DiscoveryServices &services()
{
    return discovery::DiscoveryServices::current();
}

// The same blue as kLinkColor in the scroll view's file. They are two separate constants, so a
// change of shade has to be made in both.
const QColor kReadColor = QColor::fromRgbF(0.364746f, 0.639286f, 0.92167f);

// Writes only a changed text, so the frequent resets below leave labels that are already right
// untouched.
void setText(kit::Label *label, const QString &text)
{
    if (label->text() != text) label->setText(text);
}

Dict sourceInfo(const Value &book)
{
    return BookRecord{book}.currentEntry();
}

} // namespace

// ---- BookDetailVCBase

BookDetailVCBase::~BookDetailVCBase() = default;

QString BookDetailVCBase::cleanDescription(const QString &desc)
{
    static const QRegularExpression spaces(QStringLiteral("[\u3000 \u00a0]{2,}"));
    static const QRegularExpression breaks(QStringLiteral("\\s*[\n\r]+\\s*"));
    QString text = desc;
    if (text.startsWith(QStringLiteral("简介："))) text = text.mid(3);
    text.replace(spaces, QStringLiteral(" "));
    text.replace(breaks, QStringLiteral("\n\n"));
    return text.trimmed();
}

void BookDetailVCBase::viewDidLoad()
{
    // The class has to be registered and named before the base call, because right after it
    // scrollView() is cast to BookDetailScrollView without a check.
    registerDetailScrollView();
    setScrollViewClass(QStringLiteral("BookDetailScrollView"));
    setScrollViewType(2);
    LCMJRefreshScrollConBase::viewDidLoad();
    kit::View *root = view();
    m_detailView = static_cast<BookDetailScrollView *>(scrollView());
    m_detailView->setFrame(root->bounds());
    m_detailView->setBackgroundColor(root->backgroundColor());
    // The scroll view reads the book, its key and the navigation stack through this back
    // reference; until it is set, its tap and scroll handlers return early or do without it.
    m_detailView->setDetailVC(this);
    m_detailView->setDelegate(m_detailView);
    refreshControl_createRefreshControl();

    const QRectF b = root->bounds();
    // The root may not be in a window yet, in which case the device's own inset stands in.
    const double bottomInset = root->window() ? root->window()->safeAreaInsets().bottom
                                              : kit::DeviceProfile::current().safeArea.bottom;
    const QColor background = root->backgroundColor();
    // The buttons end above the bottom inset, so this strip covers the page that would otherwise
    // show beneath them. With a height of 812 and an inset of 34, the strip runs from 778 to 812
    // and the buttons from 729 to 778.
    if (bottomInset > 0) {
        auto *filler =
            new kit::View(QRectF(0, b.height() - bottomInset, b.width(), bottomInset), root);
        filler->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
        filler->setBackgroundColor(background);
    }
    const double top = b.height() - bottomInset - 49;
    m_addBookShelfBtn = new kit::Button(kit::Button::Custom, root);
    m_addBookShelfBtn->setFrame({0, top, b.width() / 2, 49});
    m_addBookShelfBtn->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleRightMargin |
                                           kit::FlexibleTopMargin);
    m_addBookShelfBtn->setBackgroundColor(background);
    m_addBookShelfBtn->setTitle(QStringLiteral("加入书架"));
    m_addBookShelfBtn->setTitleColor(LCDeviceInfoManager::colorWithWhite(170).current());
    m_addBookShelfBtn->addTarget(kit::TouchUpInside,
                                 [this](kit::Control *) { onAddBookShelfEvent(); });
    // A hair line along its top edge sets the button off from the page above it, so its light
    // title reads as a button of the bar rather than as a disabled one.
    auto *edge = new kit::View(
        QRectF(0, 0, b.width() / 2, 1.0 / kit::DeviceProfile::current().scale), m_addBookShelfBtn);
    edge->setAutoresizingMask(kit::FlexibleWidth);
    edge->setBackgroundColor(LCDeviceInfoManager::colorWithWhite(220).current());
    // The line lies inside the button, so it gives up touches and leaves a tap on it to the
    // button.
    edge->setUserInteractionEnabled(false);

    m_beginReadBtn = new kit::Button(kit::Button::Custom, root);
    m_beginReadBtn->setFrame({b.width() / 2, top, b.width() / 2, 49});
    m_beginReadBtn->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleWidth |
                                        kit::FlexibleTopMargin);
    m_beginReadBtn->setBackgroundColor(kReadColor);
    m_beginReadBtn->setTitle(QStringLiteral("开始阅读"));
    m_beginReadBtn->setTitleColor(QColor::fromRgbF(0.984422f, 0.984422f, 0.984422f));
    m_beginReadBtn->addTarget(kit::TouchUpInside, [this](kit::Control *) { onBeginReadEvent(); });
}

void BookDetailVCBase::registerDetailScrollView()
{
    // The frame is just a starting size. viewDidLoad gives the view the root's bounds, and
    // resetPosition places the lower parts by the width it finds when it runs.
    ui::registerScrollViewClass(QStringLiteral("BookDetailScrollView"), [](int, kit::TableStyle) {
        return static_cast<kit::ScrollView *>(new BookDetailScrollView(QRectF(0, 0, 375, 667)));
    });
}

void BookDetailVCBase::viewWillAppear(bool animated)
{
    // Read ahead of the base call, so that nothing the base does to the flag can change the choice
    // made below.
    const bool first = firstShow();
    LCMJRefreshScrollConBase::viewWillAppear(animated);
    resetAllInfo();
    // The navigation item owns its bar items and drops them when the pool resets the
    // screen, so each book's first showing gets a button of its own.
    if (first) {
        m_shupingBtn =
            kit::BarButtonItem::withTitle(QStringLiteral("书评"), kit::BarButtonItem::Plain,
                                          [this](kit::BarButtonItem *) { onShupingBtnEvent(); });
        setRightBarButtons(m_shupingBtn);
    }
}

void BookDetailVCBase::onBeginReadEvent()
{
    if (!m_dicBook.isDict()) return;
    // A book without sources has nothing the reader could open, so the tap leads to the site list
    // instead. With no host registered, the last step does nothing.
    if (BookRecord{m_dicBook}.sources().isEmpty()) {
        LCControllerManager::sharedInstance().show(QStringLiteral("BookSourceSwitchVC1"),
                                                   Dict{{"dicFatBook", m_dicBook}}, nullptr, 0);
        return;
    }
    if (ui::AppHost *host = ui::UiServices::current().host)
        host->openReader(m_dicBook.dict(), QString(), Value());
}

void BookDetailVCBase::onShupingBtnEvent()
{
    LCControllerManager::sharedInstance().show(QStringLiteral("ShupingSourceList"),
                                               Dict{{"dicBook", m_dicBook}}, this, 0);
}

void BookDetailVCBase::onAddBookShelfEvent()
{
    if (!m_dicBook.isDict()) return;
    // One call serves both directions: the result says whether the book is on the shelf
    // afterwards, and the title offers the opposite step. dropTrialBook relies on this to take a
    // shelved book off.
    const bool added = services().shelf->changeBook(m_dicBook.dict());
    m_addBookShelfBtn->setTitle(added ? QStringLiteral("移出书架") : QStringLiteral("加入书架"));
}

void BookDetailVCBase::resetAllInfo()
{
    // A reply that arrives while the page is hidden changes the dictionary but draws nothing here;
    // viewWillAppear calls this again when the page returns. The second test covers calls made
    // before the view is loaded, since the three resets use m_detailView unchecked.
    if (!viewVisible() || !m_detailView) return;
    resetBookInfo();
    resetSourceInfo();
    resetCatalogInfo();
}

void BookDetailVCBase::resetBookInfo()
{
    BookDetailScrollView *v = m_detailView;
    v->resetBookCover();
    v->resetCoverHelp(m_dicBook["cover"].toString().isEmpty());
    setText(v->lbName(), m_dicBook["bookName"].toString());
    const QString author = m_dicBook["author"].toString();
    if (v->btnAuthor()->title() != author) v->btnAuthor()->setTitle(author);
    setText(v->lbInfo(),
            services().app->formatBookMoreInfo(m_dicBook, false) + QStringLiteral("\n"));
    // A missing description and an empty one are told apart: without the key the placeholder
    // appears, while a key with empty text shows an empty description.
    const QString desc = m_dicBook.isDict() && m_dicBook.dict().contains(QStringLiteral("desc"))
                             ? cleanDescription(m_dicBook["desc"].toString())
                             : QStringLiteral("内容简介");
    // The description's height decides where everything below it sits, so a new text needs a new
    // layout, and an unchanged one skips the measuring.
    if (v->lbDesc()->text() != desc) {
        v->lbDesc()->setText(desc);
        v->resetPosition();
    }
    v->updateSwitch()->setOn(m_dicBook.isDict() && BookRecord{m_dicBook}.updatesStopped());
    // The shelf is asked by key rather than by dictionary, so the title is right even when the
    // page shows a dictionary that is not the shelf's own.
    const bool shelved = !services().shelf->getBookByBookKey(m_bookKey).isNil();
    m_addBookShelfBtn->setTitle(shelved ? QStringLiteral("移出书架") : QStringLiteral("加入书架"));
}

// The three lines depend on the number of sources. With none they read "站点(0+)", "无可用站点" and an
// empty line; with one, the third says there is no other site. With A in use, B enabled and C
// switched off, the loop collects "B、", the edge pattern cuts the separator, and the third line
// ends in "B".
void BookDetailVCBase::resetSourceInfo()
{
    BookDetailPannel *panel = m_detailView->sourceView();
    const Dict sources = BookRecord{m_dicBook}.sources();
    const qint64 n = sources.size();
    const QString inUse = BookRecord{m_dicBook}.useSName();
    setText(panel->titleLb(), QStringLiteral("站点(%1+)").arg(n));
    setText(panel->secondLb(),
            n >= 1 ? QStringLiteral("当前使用：%1").arg(inUse) : QStringLiteral("无可用站点"));
    // The panel's button already reads "查看更多站点信息": the line says what there is. A site
    // switched off (or gone from the store) is not one the book can use.
    QString third = n == 1 ? QStringLiteral("其他可用站点：无") : QString();
    if (n >= 2) {
        const Dict models = services().store->dicModelList();
        QString others;
        for (const QString &name : sources.keys()) {
            if (name != inUse && booksource::isEnabled(models.value(name)))
                others += name + QStringLiteral("、");
        }
        static const QRegularExpression edges(QStringLiteral("^[ 、]+|[ 、]+$"));
        others.remove(edges);
        third =
            QStringLiteral("其他可用站点：") + (others.isEmpty() ? QStringLiteral("无") : others);
    }
    setText(panel->thirdLb(), third);
}

void BookDetailVCBase::resetCatalogInfo()
{
    BookDetailPannel *panel = m_detailView->catalogView();
    const Dict info = sourceInfo(m_dicBook);
    // The number is read as an integer just to choose the heading; the text shows the stored value
    // as it stands. A missing or zero count gives the bare "目录", and 120 gives "目录(120章)".
    const qint64 count = info.value(bookkey::kCpCount).toInt();
    setText(panel->titleLb(),
            count >= 1 ? QStringLiteral("目录(%1章)").arg(info.value(bookkey::kCpCount).toString())
                       : QStringLiteral("目录"));
    const QString last = info.value(QStringLiteral("lastChapterTitle")).toString();
    setText(panel->secondLb(),
            last.isEmpty() ? QStringLiteral("无目录信息") : QStringLiteral("最新：%1").arg(last));
    // The reading position comes from the book's reading record and not from the current source
    // entry, unlike the two lines above.
    const QString reading = ReadingRecord{BookRecord{m_dicBook}.readingRecord()}.cpTitle();
    setText(panel->thirdLb(), reading.isEmpty() ? QStringLiteral("无阅读信息")
                                                : QStringLiteral("阅读至：%1").arg(reading));
}

void BookDetailVCBase::reuseReset()
{
    LCMJRefreshScrollConBase::reuseReset();
    // A plain pointer to an item this class does not own: it is cleared without a delete, so that
    // shupingBtn() cannot hand out a stale address before the next first showing makes a new
    // button.
    m_shupingBtn = nullptr;
}

QString BookDetailVCBase::keyWordBase()
{
    return m_dicBook["bookName"].toString();
}

// ---- BookDetailController: the pool

BookDetailController *BookDetailController::create()
{
    return discovery::ScreenPool<BookDetailController>::take();
}

void BookDetailController::reuseClear(bool clearAll)
{
    discovery::ScreenPool<BookDetailController>::clear(clearAll);
}

std::vector<BookDetailController *> BookDetailController::pool()
{
    return discovery::ScreenPool<BookDetailController>::list();
}

BookDetailController::~BookDetailController()
{
    // The handler registered in viewDidLoad captures this directly, so it has to be gone before
    // the object is. The address of m_observer is the token that ties the two calls together.
    fnd::NotificationCenter::defaultCenter().removeObservers(&m_observer);
}

void BookDetailController::reuseReset()
{
    BookDetailVCBase::reuseReset();
    // This also enables the two buttons again; without it a screen pooled while showing an error
    // would greet its next book with both disabled.
    hideLoadError();
    if (!m_dicBook.isNil()) {
        // Goes through the override below, so the key, the catalogue flag and the noted site are
        // cleared along with the book.
        setDicBook(Value());
        if (scrollViewDetail()) scrollViewDetail()->reset();
    }
}

void BookDetailController::setDicBook(const Value &book)
{
    // The test is for the very same dictionary, not for equal content. Handing the current one
    // over again must not clear the loading flag while its request is still running.
    if (book.same(m_dicBook)) return;
    // A catalogue reply for the previous book is dropped by the queryBook test before it can clear
    // this flag. Left set, it would keep updateCatalog from ever asking for the new book.
    m_catalogLoading = false;
    m_detailSource.clear();
    m_bookKey = book.isDict() ? services().app->getBookKey(book).toString() : QString();
    Value shown;
    // A book for which no key can be made is not shown: shown stays nil and the page has no book.
    if (!m_bookKey.isEmpty()) {
        shown = book;
        const Value shelved = services().shelf->getBookByBookKey(m_bookKey);
        // For a hit with sources A and B whose book is already shelved, both entries are merged
        // into the shelf's record and that record is shown, so later replies and edits reach the
        // shelf. When the given book is the shelf's record already, there is nothing to merge.
        // Without a search manager the record is still shown, just without the new sources.
        if (shelved.isDict() && !shelved.same(book)) {
            BookSourceManager *merger = services().search;
            for (const QString &name : BookRecord{book}.sources().keys()) {
                if (merger)
                    merger->addSuccessSource(name, merger->getFullBook(book, name), shelved.dict());
            }
            shown = shelved;
        }
    }
    // Stores the book and draws nothing; the page is filled when viewWillAppear runs.
    BookDetailVCBase::setDicBook(shown);
}

void BookDetailController::viewDidLoad()
{
    BookDetailVCBase::viewDidLoad();
    fnd::NotificationCenter::defaultCenter().addObserver(
        BookSourceManager::kSearchBookSourceResponse, &m_observer,
        [this](const fnd::Notification &n) { onSearchBookSourceResponse(n.userInfo); });
}

// Decides what a showing has to load. A first showing refreshes a book that is not on the shelf,
// while a shelved one opens with what its record holds. Later showings refresh only after a change
// of site: if the page was noted with A and the user picked B, "B" differs from "A", is noted and
// asked, and the next return finds them equal and stays quiet.
void BookDetailController::viewDidAppear(bool animated)
{
    const bool first = firstShow();
    BookDetailVCBase::viewDidAppear(animated);
    const Value shelved = services().shelf->getBookByBookKey(m_bookKey);
    const QString inUse = BookRecord{m_dicBook}.useSName();
    // Noted even when no request follows, so that a later switch of a shelved book's site can be
    // recognised.
    if (first) m_detailSource = inUse;
    if (first && shelved.isNil()) {
        refreshControl_manualRefreshData();
    } else if (!first && !inUse.isEmpty() && inUse != m_detailSource) {
        // The book was switched to another site (the source list, the reader): what the page
        // says of it is the old site's until the new one is asked.
        m_detailSource = inUse;
        refreshControl_manualRefreshData();
    }
    // Asked on a return to the page, when the book is on the shelf but still carries the trial
    // mark. Accepting just removes the mark, because the book is already shelved, and that also
    // stops the question from coming back.
    if (!first && !shelved.isNil() && m_dicBook.isDict() &&
        m_dicBook.dict().contains(QStringLiteral("tempBook"))) {
        // The alert's buttons may be pressed after the screen is gone, so the handlers hold a
        // guarded pointer and test it.
        QPointer<BookDetailController> self(this);
        LCInterfaceTool::sharedInstance().showAlert(
            this, QStringLiteral("试读提示"),
            QStringLiteral("是否将本书加入书架\n可在设置中选择不提示"), QStringLiteral("不加入"),
            QStringLiteral("加入书架"),
            [self](kit::AlertAction *) {
                if (self) self->dropTrialBook();
            },
            [self](kit::AlertAction *) {
                if (self && self->m_dicBook.isDict())
                    self->m_dicBook.dict().remove(QStringLiteral("tempBook"));
            });
    }
    updateSource();
}

// The trial book leaves the shelf; the audio reader playing it goes first.
void BookDetailController::dropTrialBook()
{
    if (ui::AppHost *host = ui::UiServices::current().host) {
        const Value playing = host->activeAudioBook();
        // Compared by key, so the player is stopped even if it holds a different dictionary of the
        // same book.
        if (playing.isDict() && services().app->getBookKey(playing).toString() == m_bookKey)
            host->clearActiveAudioReader();
    }
    // The prompt is raised for a shelved book, so this toggle takes it off the shelf and resets
    // the button's title.
    onAddBookShelfEvent();
}

// Looks for sites when the book cannot be used with what it has. It runs at each appearance, so
// sites configured in the meantime are picked up on return.
void BookDetailController::updateSource()
{
    BookSourceModelManager *store = services().store;
    if (!scrollViewDetail()) return;
    if (store->dicModelList().isEmpty()) {
        QPointer<BookDetailController> self(this);
        LCInterfaceTool::sharedInstance().showAlert(
            this, QStringLiteral("无可用站点"), QStringLiteral("请前往配置"),
            QStringLiteral("取消"), QStringLiteral("配置"), {}, [self](kit::AlertAction *) {
                if (self && self->navigationController())
                    LCControllerManager::sharedInstance().show(
                        QStringLiteral("ConfigSourceModelListCon"), Dict(), self, 0);
            });
        return;
    }
    const QString inUse = BookRecord{m_dicBook}.useSName();
    // Having sources is not enough: the site in use must also have a chapter list configuration in
    // the store. If that site was removed there, the search below runs although the book still
    // lists it.
    if (!BookRecord{m_dicBook}.sources().isEmpty() &&
        BookQueryManager::existConfig(store->modelByName(inUse)["chapterList"])) {
        scrollViewDetail()->sourceView()->resetLoadingView(false);
        return;
    }
    // The spinner follows whether a search really started. onSearchBookSourceResponse turns it off
    // once no site is still being queried.
    const bool started = services().search && m_dicBook.isDict() &&
                         services().search->startSearch(m_dicBook.dict(), QString(), false, false);
    scrollViewDetail()->sourceView()->resetLoadingView(started);
}

// Returns true only when a request was sent. The caller needs this, since a sent request ends the
// refresh in its reply and an unsent one has no reply to do so.
bool BookDetailController::updateDetail()
{
    const QString inUse = BookRecord{m_dicBook}.useSName();
    if (inUse.isEmpty() || !services().search) return false;
    const Value config = services().store->modelByName(inUse)["bookDetail"];
    if (!BookQueryManager::existConfig(config)) return false;
    const Value full = services().search->getFullBook(m_dicBook, inUse);
    if (full.isNil()) return false;
    // These entries come back with the reply. queryBook is matched against the shown dictionary
    // itself, so it must be m_dicBook and not the full book built above, and querySourceName tells
    // takeSiteFacts which site answered.
    Dict userInfo{{"callback_target", LPNetWorkDelegate::targetValue(this, this)},
                  {ScreenQuery::kParserParams, ScreenQuery::about(full).d},
                  {"querySourceName", inUse},
                  {"queryBook", m_dicBook},
                  {"loadFinishTipFail", u"获取书本详情失败"}};
    // Noted when asking and not when answered, so returning to the page while the request runs
    // does not send a second one.
    m_detailSource = inUse;
    services().engine->queryConfig(config.dict(), userInfo);
    return true;
}

// The merge of a reply keeps what the first site said of the book (only a longer description
// grows), which is right for search hits but not for the detail of the site in use: a book
// switched to another site would go on showing the old site's introduction and category. The
// site in use's own description and facts, normalised as the merge does, take their place.
void BookDetailController::takeSiteFacts(const Value &detail, const QString &sourceName)
{
    // The user may switch sites while a request runs. If A was asked and B is in use when A
    // answers, the names differ and A's facts are left out.
    BookSourceManager *merger = services().search;
    if (!merger || !detail.isDict() || !m_dicBook.isDict() ||
        sourceName != BookRecord{m_dicBook}.useSName())
        return;
    // Merging into an empty dictionary gives the normalised values of this reply alone, with no
    // earlier site's text to compete with them.
    Dict told;
    merger->addSuccessSource(sourceName, detail, told);
    for (const QString &key : {QStringLiteral("desc"), QStringLiteral("cat"),
                               QStringLiteral("status"), QStringLiteral("wordCount")}) {
        QString value = told.value(key).toString();
        // A fact the site does not give leaves the earlier value standing instead of blanking it.
        if (value.isEmpty()) continue;
        if (key == QLatin1String("desc") && value.size() > merger->maxKeyLenDesc()) {
            value.truncate(merger->maxKeyLenDesc());
            // The limit counts UTF-16 units and may split a pair. With a limit of 10 and an emoji
            // on units 10 and 11, the cut leaves its first half as the tenth unit, and dropping it
            // gives a valid text of 9.
            if (value.back().isHighSurrogate()) value.chop(1);
        }
        m_dicBook.dict().set(key, value);
    }
}

void BookDetailController::refreshControl_onLoadFirstPage()
{
    // With no detail request under way nothing else would end the refresh, so it is ended here.
    if (!updateDetail()) refreshControlResult_successLoad_reload(false, false);
    updateCatalog();
}

// Called after a refresh, a detail reply and each search response. The guards make the extra calls
// harmless: no site in use, a request already running, or a last chapter title already in the
// current entry all end it here.
void BookDetailController::updateCatalog()
{
    const QString inUse = BookRecord{m_dicBook}.useSName();
    if (inUse.isEmpty() || m_catalogLoading) return;
    if (sourceInfo(m_dicBook).contains(QStringLiteral("lastChapterTitle"))) return;
    const QString error = services().engine->queryCatalogByBook(
        m_dicBook.dict(), QString(), Dict(), LPNetWorkDelegate::targetValue(this, this), true, 0);
    // An empty error means the request is under way; the flag then holds until the reply. A
    // refused request leaves it clear, so a later call can try again.
    m_catalogLoading = error.isEmpty();
    if (scrollViewDetail()) scrollViewDetail()->catalogView()->resetLoadingView(m_catalogLoading);
}

void BookDetailController::showLoadError(const QString &text)
{
    kit::ScrollView *page = scrollViewDetail();
    if (!page) return;
    if (!m_loadError) {
        QPointer<BookDetailController> self(this);
        m_loadError = new ui::EmptyStateView(kit::icons::AlertCircleOutline,
                                             QStringLiteral("获取书本详情失败"), QString(),
                                             {{QStringLiteral("重试"),
                                               [self] {
                                                   if (!self) return;
                                                   // Hiding comes first, so the page and its buttons
                                                   // are usable while the retry runs; another failure
                                                   // covers the page and disables them again if the
                                                   // book is not shelved.
                                                   self->hideLoadError();
                                                   self->updateDetail();
                                               }}},
                                             view());
        m_loadError->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    }
    m_loadError->setHint(text.isEmpty() ? QStringLiteral("请稍后重试，或换一个站点") : text);
    // The error ends where the shelf button begins, which keeps the bar of buttons in sight. The
    // view is built once, so its frame, hint and colour are set anew on each showing.
    const double bottom =
        addBookShelfBtn() ? addBookShelfBtn()->frame().top() : page->frame().bottom();
    m_loadError->setFrame(QRectF(page->frame().left(), page->frame().top(), page->frame().width(),
                                 bottom - page->frame().top()));
    m_loadError->setBackgroundColor(view()->backgroundColor());
    m_loadError->setHidden(false);
    m_loadError->raise();
    // A book whose detail did not load is not shelved as if it were whole, nor read (which
    // would shelve it): the error's retry, or another site, comes first.
    if (services().shelf->getBookByBookKey(m_bookKey).isNil())
        for (kit::Button *button : {addBookShelfBtn(), beginReadBtn()})
            if (button) button->setEnabled(false);
}

// Undoes both halves of showLoadError. The buttons are enabled even if no error view was ever
// made, so it can be called at any time.
void BookDetailController::hideLoadError()
{
    if (m_loadError) m_loadError->setHidden(true);
    for (kit::Button *button : {addBookShelfBtn(), beginReadBtn()})
        if (button) button->setEnabled(true);
}

void BookDetailController::lpNetWorkDelegateQueryFinish(const Value &response, const Dict &config,
                                                        const Dict &userInfo)
{
    // Screens are reused, so a late reply may belong to an earlier book. The nil test covers a
    // screen that was reset and has no book.
    if (!userInfo.value(QStringLiteral("queryBook")).same(m_dicBook) || m_dicBook.isNil()) return;
    if (config.value(QStringLiteral("actionID")).toString() == QLatin1String("bookDetail")) {
        if (response.isNil()) {
            showLoadError(services().engine->getErrorByUserInfo(userInfo));
        } else {
            hideLoadError();
            takeSiteFacts(response, userInfo.value(QStringLiteral("querySourceName")).toString());
        }
        // Drawn after the facts are taken over, so the new texts appear at once. updateCatalog
        // follows a failed detail too, as the catalogue is a request of its own.
        resetAllInfo();
        updateCatalog();
        refreshControlResult_successLoad_reload(false, false);
        return;
    }
    // Any other action is taken as the catalogue's reply. The flag is cleared on failure as well,
    // so the catalogue can be asked for again.
    m_catalogLoading = false;
    if (viewVisible()) resetCatalogInfo();
    if (scrollViewDetail()) scrollViewDetail()->catalogView()->resetLoadingView(false);
}

void BookDetailController::onSearchBookSourceResponse(const Dict &userInfo)
{
    // The notification is not addressed to one screen: each loaded detail page hears it and has to
    // pick out the responses for its own book.
    if (!userInfo.value(QStringLiteral("queryBook")).same(m_dicBook) || m_dicBook.isNil() ||
        !scrollViewDetail())
        return;
    // Responses arrive while other sites are still working. With three sites asked and one
    // answered, two names are left and the spinner stays; an empty list ends it.
    scrollViewDetail()->sourceView()->resetLoadingView(
        !userInfo.value(QStringLiteral("queryingSourceNameList")).dict().isEmpty());
    resetAllInfo();
    updateCatalog();
}
