#pragma once
// The base of every reader screen. It holds the book being read (the shelf's own record,
// changed in place), loads and keeps the catalogue of the source in use, switches the
// source, opens a reading position once the catalogue is there, shows the catalogue error
// panel, keeps the reading position in the book ("_lRecord") and offers the side actions
// (source switch, detail, reviews, the site's page and login, feedback, the "more" menu).
// How a position is shown is the subclasses' (the hooks below).
//
// Reading positions reach the disk: at most once per interval while reading, 5 s after
// leaving a reader at the latest, and at once when the app is deactivated or quits
// (saveReading()).
//
// Main thread only.

#include "engine/records/QueryRecords.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/alerts/hud.h"
#include "reader/containers/ReadErrorView.h"
#include "ui/bases/LCViewControllerBase.h"

#include <functional>
#include <QPointer>

namespace kit {
class Control;
class Hud;
} // namespace kit
class BookShelfManager;
class LCRecordManagerV2;

class ReadVCBase1 : public LCViewControllerBase,
                    public ReadErrorViewDelegate,
                    public LPNetWorkDelegate,
                    public kit::GestureDelegate
{
    Q_OBJECT
    Q_PROPERTY(QString sourceType READ sourceType WRITE setSourceType)
    Q_PROPERTY(fnd::Dict dicFatBook READ dicFatBook WRITE setDicFatBook)

public:
    // The record file interval of a leaving reader.
    static constexpr qint64 kLeaveSaveInterval = 5;

    ReadVCBase1();
    ~ReadVCBase1() override;
    static ReadVCBase1 *create() { return ui::createScreen<ReadVCBase1>(); }

    QString sourceType() const { return m_sourceType; }
    void setSourceType(const QString &type) { m_sourceType = type; }
    // The shelf's book itself; only the reference is kept.
    fnd::Dict dicFatBook() const { return m_dicFatBook; }
    void setDicFatBook(const fnd::Dict &book) { m_dicFatBook = book; }
    QString bookKey() const { return m_bookKey; }
    QString bookDirPath() const { return m_bookDirPath; }
    // The catalogue of the source in use; nil while none is loaded.
    fnd::Value arrCatalog() const { return m_arrCatalog; }
    // The record to open once the catalogue arrives; nil when nothing waits.
    fnd::Value dicGoAfterLoadCatalog() const { return m_dicGoAfterLoadCatalog; }
    void setDicGoAfterLoadCatalog(const fnd::Value &record) { m_dicGoAfterLoadCatalog = record; }
    ReadErrorView *errorView() const { return m_errorView; }
    kit::Hud *loadCatalogTip() const { return m_loadTip; }
    QString lastResponseUrl() const { return m_responseUrl; }

    QString keyWordBase() override;

    // ---- Hooks of the subclasses
    // The catalogue was replaced.
    virtual void onCatalogUpdated() {}
    // The source in use changed.
    virtual void onSourceChanged() {}
    // The current position as a reading record, or nil.
    virtual fnd::Value getReadRecord() { return {}; }
    // Shows the record; the catalogue is loaded.
    virtual void onOpenRecord(const fnd::Value &) {}
    virtual void showErrorView(const QString &text);
    virtual bool showTutorialView(bool mark);
    // The "more" menu's items when the configuration offers none (action items); none here.
    virtual fnd::Value defaultMoreItems() const { return {}; }

    // ---- Operations
    QString getNonullCpTitle(qint64 cpIndex) const;
    void onBackEvent();
    void openShequCon();
    void openSourceCon();
    // The site's page and its login page: every reader's "…" menu reaches them by name.
    Q_INVOKABLE void openOriginUrl();
    Q_INVOKABLE void openLoginUrl();
    void openDetailCon();
    void openFeedBackCon();
    void onMoreBtnEvent(kit::View *sender);
    // How other screens open a position (the app shell calls it by name: the catalogue, a
    // reading record, a source change): a record (nil: the book's "_lRecord") on a source
    // (null: the one in use). Subclasses may take it for a jump.
    Q_INVOKABLE virtual void tryOpenRecord(const fnd::Value &record, const QString &sourceName);
    // The one way a position opens, as tryOpenRecord says; the reader's own reopenings of its
    // place (a container built again, the catalogue arriving) call it directly: no jump.
    void openRecord(const fnd::Value &record, const QString &sourceName);
    void loadCatalog(bool showTip, bool ignoringCache);
    void resetLoadCatalogTip(bool show);
    void hideErrorView();
    // A pop-over menu of the titles under the sender; done gets the chosen index.
    void showPopMenu(kit::View *sender, const QStringList &titles, double menuWidth,
                     std::function<void(int)> done, std::function<void()> dismiss = {});

    // ---- Delegates
    void readErrorViewDelegateBtnEvent(kit::Button *button) override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    void onCatalogQueryFinishNotify(const fnd::Notification &note);
    bool gestureRecognizerShouldBegin(kit::GestureRecognizer *g) override;

    // The window was deactivated or the app quits: stores the position of every open
    // reader in its book, then writes the shelf (when made) at once and the changed record
    // files (bookmarks), waiting for them when quitting.
    static void saveReading(BookShelfManager *shelf, LCRecordManagerV2 &records, bool quitting);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Leaving the stack (parent nullptr) drops the place waiting for the catalogue and its
    // tip: a catalogue coming later opens nothing and a failure shows nothing. A screen over
    // the reader keeps both: back on it, the place has opened or the failure shows.
    void willMoveToParentViewController(kit::ViewController *parent) override;

    // Stores the position in the book and writes the shelf when the last write is older
    // than the interval; a leaving reader's skipped write follows once the interval passed.
    void storeReadRecord(qint64 saveInterval);
    // The interactive pop gesture of the navigation stack, or nullptr.
    kit::GestureRecognizer *popGesture() const;
    // A setting of the settings store.
    static fnd::Value setting(const QString &key);

private:
    QString m_sourceType;
    fnd::Dict m_dicFatBook;
    QString m_bookKey;
    QString m_bookDirPath;
    fnd::Value m_arrCatalog;
    fnd::Value m_dicGoAfterLoadCatalog;
    QPointer<ReadErrorView> m_errorView;
    QPointer<kit::ViewController> m_loginWeb;
    QPointer<kit::Hud> m_loadTip;
    QString m_responseUrl;
    kit::GestureDelegate *m_oldPopDelegate = nullptr;
    bool m_popDelegateTaken = false;
};
