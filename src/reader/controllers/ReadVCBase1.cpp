/*
 * Base of the readers: it opens a reading position once the chapter list is there, and stores the
 * position again when the reader is left. openRecord parks the position in m_dicGoAfterLoadCatalog
 * while loadCatalog fetches the list; the reply, which can come by delegate call or by
 * notification, stores the list and opens the parked position. The loading tip also serves as the
 * sign that the user is waiting, so failures of silent loads show nothing. A static list of open
 * readers lets saveReading collect their positions.
 */
#include "reader/controllers/ReadVCBase1.h"

#include "core/constants/AppConfig.h"
#include "core/settings/LCSettingManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/BookRecord.h"
#include "engine/records/ReadingRecord.h"
#include "engine/records/ScreenQuery.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "reader/containers/ReadErrorView.h"
#include "reader/controllers/ReaderServices.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookKeys.h"
#include "storage/shelf/BookShelfManager.h"
#include "storage/shelf/quit_saving.h"
#include "ui/bases/UiServices.h"

#include <limits>

namespace {

const QString kQueryCatalogResponse = QStringLiteral("dNotifyName_QueryCatalogResponse");

// Every reader alive, for the saves at deactivation and quit.
std::vector<QPointer<ReadVCBase1>> &openReaders()
{
    static std::vector<QPointer<ReadVCBase1>> readers;
    return readers;
}

// Anything that is not an array counts as 0, so a catalogue not yet loaded compares as empty.
qint64 countOf(const fnd::Value &list)
{
    return list.isArray() ? list.array().size() : 0;
}

} // namespace

ReadVCBase1::ReadVCBase1()
{
    openReaders().emplace_back(this);
}

ReadVCBase1::~ReadVCBase1()
{
    // Entries whose reader is already gone are swept out along with this one.
    std::erase_if(openReaders(),
                  [this](const QPointer<ReadVCBase1> &r) { return !r || r == this; });
    // The pop gesture must not keep a delegate that is gone (a reader taken off the stack
    // without disappearing).
    if (m_popDelegateTaken)
        if (kit::GestureRecognizer *g = popGesture(); g && g->delegate() == this)
            g->setDelegate(m_oldPopDelegate);
}

QString ReadVCBase1::keyWordBase()
{
    return m_dicFatBook.value(QStringLiteral("bookName")).toString();
}

fnd::Value ReadVCBase1::setting(const QString &key)
{
    return ui::UiServices::current().settings->objectForKey(key);
}

void ReadVCBase1::viewDidLoad()
{
    LCViewControllerBase::viewDidLoad();
    if (showNvBar()) {
        setTitle(m_dicFatBook.value(QStringLiteral("bookName")).toString());
        setRightBarButtons(
            kit::BarButtonItem::withTitle(QStringLiteral("换源"), kit::BarButtonItem::Plain,
                                          [this](kit::BarButtonItem *) { openSourceCon(); }));
    }
    ReaderServices &services = ReaderServices::current();
    // Must be set before the observer below is added, since the observer drops notifications whose
    // book key differs from it.
    m_bookKey = services.app->getBookKey(m_dicFatBook).toString();
    m_bookDirPath = services.app->getBookDir(m_dicFatBook).toString();
    if (!m_bookKey.isEmpty())
        services.books->addReadHistory(m_bookKey,
                                       m_dicFatBook.value(QStringLiteral("bookName")).toString(),
                                       m_dicFatBook.value(QStringLiteral("author")).toString());
    fnd::NotificationCenter::defaultCenter().addObserver(
        kQueryCatalogResponse, this,
        [this](const fnd::Notification &note) { onCatalogQueryFinishNotify(note); });
    showTutorialView(true);
}

// With mark set, returns true the first time for a source type and false from then on, because the
// flag is written to the defaults. Without mark it returns true and leaves the flag alone.
bool ReadVCBase1::showTutorialView(bool mark)
{
    if (!mark) return true;
    fnd::UserDefaults &defaults = *ReaderServices::current().defaults;
    const QString key = QStringLiteral("%1_tutorialed1").arg(m_sourceType);
    if (defaults.boolValue(key)) return false;
    defaults.set(key, true);
    return true;
}

// An index outside the catalogue, or a catalogue not loaded yet, gives an empty string.
QString ReadVCBase1::getNonullCpTitle(qint64 cpIndex) const
{
    if (cpIndex < 0 || cpIndex >= countOf(m_arrCatalog)) return QStringLiteral("");
    return m_arrCatalog.array().at(cpIndex)[QStringLiteral("title")].toString();
}

void ReadVCBase1::onBackEvent()
{
    if (kit::NavigationController *nav = navigationController()) nav->popViewController(true);
}

// ---- Opening a position and the catalogue

void ReadVCBase1::tryOpenRecord(const fnd::Value &record, const QString &sourceName)
{
    openRecord(record, sourceName);
}

// A null source name keeps the current source; another name counts only if the book lists it and
// it is not already in use. The position falls back from the given record to the book's saved one,
// then to the start of chapter 0.
void ReadVCBase1::openRecord(const fnd::Value &record, const QString &sourceName)
{
    hideErrorView();
    const fnd::Value use = m_dicFatBook.value(bookkey::kUseSName);
    if (!sourceName.isNull() && BookRecord{m_dicFatBook}.sources().contains(sourceName) &&
        !(use.isText() && use.text() == sourceName)) {
        // The old source's list has to go before the new one loads: a reply replaces a list only
        // when it is longer, so a shorter list from the new source would be refused.
        m_arrCatalog = fnd::Value();
        m_dicFatBook.set(bookkey::kUseSName, sourceName);
        onSourceChanged();
    }
    fnd::Value open = record;
    if (open.isNothing()) open = BookRecord{m_dicFatBook}.readingRecord();
    if (open.isNothing()) open = ReadingRecord::chapterStart(0);
    if (m_arrCatalog.isNil()) {
        m_dicGoAfterLoadCatalog = open;
        loadCatalog(true, false);
    } else {
        onOpenRecord(open);
    }
}

void ReadVCBase1::loadCatalog(bool showTip, bool ignoringCache)
{
    // The tip goes up before the query starts, so that a reply finds it however early it comes.
    if (showTip) resetLoadCatalogTip(true);
    // Ignoring the cache gives 1 whether or not a catalogue is loaded; otherwise it is 2 without a
    // catalogue and 0 with one.
    const int policy = ignoringCache ? 1 : (m_arrCatalog.isNil() ? 2 : 0);
    const QString error =
        ReaderServices::current().catalog->queryCatalog(m_dicFatBook, this, this, policy);
    // A text returned here means the query failed at once. It is reported only for a load with a
    // tip; a silent one fails without a message.
    if (!error.isEmpty() && showTip) {
        showErrorView(error);
        resetLoadCatalogTip(false);
        LCInterfaceTool::sharedInstance().showHudTextDetailView(
            QStringLiteral("读取目录失败"), QStringLiteral("该站点目录配置错误,请换源"), view());
    }
}

void ReadVCBase1::resetLoadCatalogTip(bool show)
{
    // The previous tip is hidden first in both cases, so two loads in a row do not stack their
    // tips.
    if (m_loadTip) m_loadTip->hide(false);
    m_loadTip = nullptr;
    if (show)
        m_loadTip = LCInterfaceTool::sharedInstance().showHud(QStringLiteral("目录加载中"),
                                                              QString(), 0, view(), 0, false);
}

void ReadVCBase1::lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                               const fnd::Dict &userInfo)
{
    const QueryReply info{userInfo};
    // The source may have been changed while the query ran; a reply for the earlier one is
    // dropped, as its chapters do not belong to the current source.
    if (info.querySourceName() != BookRecord{m_dicFatBook}.useSName()) return;
    const fnd::Value url = info.responseUrl();
    m_responseUrl = url.isNothing() ? QString() : url.toString();
    if (!response.isNothing()) {
        const fnd::Value list = response[QStringLiteral("list")];
        // Only a longer list is taken: with 120 chapters loaded, replies of 118 or 120 are ignored
        // and one of 121 replaces them. The same reply arriving a second time therefore does not
        // trigger another update.
        if (countOf(list) > countOf(m_arrCatalog)) {
            if (m_arrCatalog.isNil() && userInfo.value(QStringLiteral("fromCache")).toBool() &&
                userInfo.value(QStringLiteral("expireCache")).toBool()) {
                // The stale copy shows at once; the network copy follows without a tip. It
                // runs on the main queue: the load reads and changes the reader's state.
                QPointer<ReadVCBase1> self(this);
                // The guarded pointer turns the delayed load into nothing if the reader is
                // destroyed in the meantime.
                fnd::dispatch::after(1.0, fnd::dispatch::Queue::Main, [self] {
                    if (self) self->loadCatalog(false, true);
                });
            }
            m_arrCatalog = list;
            onCatalogUpdated();
        }
        // Runs after the new list is stored, because openRecord would otherwise park the position
        // and load again. It is cleared afterwards so that a later refresh does not move the
        // reader back to it.
        if (!m_dicGoAfterLoadCatalog.isNil()) openRecord(m_dicGoAfterLoadCatalog, QString());
        m_dicGoAfterLoadCatalog = fnd::Value();
    } else if (m_loadTip) {
        // Reached only while the tip is up. A failed silent refresh keeps the catalogue and shows
        // no error.
        QString error = ReaderServices::current().catalog->errorByUserInfo(userInfo);
        if (error.isEmpty()) error = QStringLiteral("读取目录失败");
        showErrorView(error);
        // Below the error panel's buttons, not over "换源" which it points to.
        if (kit::Hud *hud = LCInterfaceTool::sharedInstance().showHudTextDetailView(
                QStringLiteral("读取目录失败"), QStringLiteral("如果多次尝试仍失败，请换源"),
                view()))
            hud->setOffset(QPointF(0, view()->bounds().height() * ReadErrorView::kHudDrop));
    }
    resetLoadCatalogTip(false);
}

// The notification is matched on source and book key because it may concern another book. It then
// takes the same path as a direct reply, with the notification's object as the response.
void ReadVCBase1::onCatalogQueryFinishNotify(const fnd::Notification &note)
{
    const fnd::Dict &info = note.userInfo;
    if (info.value(QStringLiteral("querySourceName")).toString() !=
            BookRecord{m_dicFatBook}.useSName() ||
        info.value(QStringLiteral("bookKey")).toString() != m_bookKey)
        return;
    if (m_errorView && countOf(m_arrCatalog) > 0) hideErrorView();
    lpNetWorkDelegateQueryFinish(
        note.object, info.value(QStringLiteral("callback_notify_oriConfig")).dict(), info);
}

// ---- Error panel

void ReadVCBase1::hideErrorView()
{
    if (m_errorView) {
        m_errorView->removeFromSuperview();
        m_errorView->deleteLater();
    }
    m_errorView = nullptr;
}

// A panel already on screen is kept and just gets the new text.
void ReadVCBase1::showErrorView(const QString &text)
{
    if (!m_errorView) {
        m_errorView = ReadErrorView::create(view());
        m_errorView->setDelegate(this);
    }
    m_errorView->titleLb()->setText(text);
}

void ReadVCBase1::readErrorViewDelegateBtnEvent(kit::Button *button)
{
    switch (button->tag()) {
    case ReadErrorView::kRetryTag:
        hideErrorView();
        // A failed load leaves the position in m_dicGoAfterLoadCatalog, so a retry that succeeds
        // still opens it.
        loadCatalog(true, false);
        break;
    case ReadErrorView::kChangeSourceTag:
        openSourceCon();
        break;
    case ReadErrorView::kBackTag:
        onBackEvent();
        break;
    default:
        break;
    }
}

// ---- Leaving and returning

kit::GestureRecognizer *ReadVCBase1::popGesture() const
{
    kit::NavigationController *nav = navigationController();
    return nav ? nav->interactivePopGestureRecognizer() : nullptr;
}

void ReadVCBase1::viewDidAppear(bool animated)
{
    LCViewControllerBase::viewDidAppear(animated);
    ReaderServices &services = ReaderServices::current();
    services.defaults->set(QStringLiteral("lrBookKey"), m_bookKey);
    services.stopSourceSearch();
    // The test against this keeps the reader from saving itself as the old delegate if it appears
    // twice without disappearing in between.
    if (kit::GestureRecognizer *g = popGesture(); g && g->delegate() != this) {
        m_oldPopDelegate = g->delegate();
        m_popDelegateTaken = true;
        g->setDelegate(this);
    }
}

void ReadVCBase1::viewWillDisappear(bool animated)
{
    LCViewControllerBase::viewWillDisappear(animated);
    storeReadRecord(kLeaveSaveInterval);
    if (m_popDelegateTaken)
        if (kit::GestureRecognizer *g = popGesture()) g->setDelegate(m_oldPopDelegate);
    m_oldPopDelegate = nullptr;
    m_popDelegateTaken = false;
}

// A null parent means the reader is being taken off. Forgetting the parked position keeps a late
// reply from opening it, and without the tip a late failure brings up no error panel.
void ReadVCBase1::willMoveToParentViewController(kit::ViewController *parent)
{
    LCViewControllerBase::willMoveToParentViewController(parent);
    if (parent) return;
    m_dicGoAfterLoadCatalog = fnd::Value();
    resetLoadCatalogTip(false);
}

bool ReadVCBase1::gestureRecognizerShouldBegin(kit::GestureRecognizer *)
{
    return true;
}

// With no record to store, the position already on the shelf is left untouched. Only a save with
// the leave interval schedules the later write.
void ReadVCBase1::storeReadRecord(qint64 saveInterval)
{
    const fnd::Value record = getReadRecord();
    if (record.isNothing()) return;
    ReaderServices::current().shelf->addLastReadRecord(record, m_dicFatBook, saveInterval);
    if (saveInterval != kLeaveSaveInterval) return;
    // The shelf skips a write when its last one is younger than the interval; the position
    // of a reader that was left must still reach the disk, so the write follows once the
    // interval has passed (whoever reads then).
    fnd::dispatch::after(double(kLeaveSaveInterval), fnd::dispatch::Queue::Main, [] {
        // One less than the delay, so a last write made at the moment of leaving is already older
        // than the limit when this runs.
        ReaderServices::current().shelf->bookShelf().saveWithInterval(kLeaveSaveInterval - 1);
    });
}

// The positions of the open readers go into the shelf first, so both ways of writing below include
// them. A null shelf skips that step. getReadRecord must not create or destroy a reader, as that
// would change the list during the loop.
void ReadVCBase1::saveReading(BookShelfManager *shelf, LCRecordManagerV2 &records, bool quitting)
{
    if (shelf) {
        for (const QPointer<ReadVCBase1> &reader : openReaders()) {
            // A reader whose view was never loaded is not asked for a position.
            if (!reader || !reader->isViewLoaded()) continue;
            // The largest interval stores without writing; the shelf is written below.
            const fnd::Value record = reader->getReadRecord();
            if (!record.isNothing())
                shelf->addLastReadRecord(record, reader->m_dicFatBook,
                                         std::numeric_limits<qint64>::max());
        }
    }
    if (quitting) {
        saveShelfAndRecordsOnQuit(shelf, records);
        return;
    }
    // Despite its name, saveOnQuit also runs here, when the application is not quitting.
    if (shelf) shelf->saveOnQuit();
    records.save();
}
