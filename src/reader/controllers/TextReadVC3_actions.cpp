// The text reader's longer actions: downloading chapters ahead, reloading the chapter shown
// from the site, and reading aloud.

#include "ui/actions/LCQuorvelConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/controls/controls.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/TextReadVC3.h"
#include "reader/controllers/ReaderBarFactory.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

#include <limits>

namespace {

// Only the presence of this key counts, not what is stored under it.
const QString kCacheTip = QStringLiteral("cacheTip");

// Hands a query's reply to a function.
class ReplyTarget final : public LPNetWorkDelegate
{
public:
    using Reply = std::function<void(const fnd::Value &, const fnd::Dict &)>;
    // The function may capture its owner, as the reload one does, so the target should not outlive
    // that owner; the reader keeps it as a member.
    explicit ReplyTarget(Reply reply) : m_reply(std::move(reply)) {}
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                      const fnd::Dict &userInfo) override
    {
        m_reply(response, userInfo);
    }

private:
    Reply m_reply;
};

} // namespace

// ---- Chapter download

BookCacher &TextReadVC3::cacherManager()
{
    // Made on first use and kept until the reader is destroyed, so one downloader serves
    // successive downloads. Code that merely looks at it tests m_cacher instead, to avoid making
    // one.
    if (!m_cacher) {
        ReaderServices &services = ReaderServices::current();
        m_cacher =
            std::make_unique<BookCacher>(BookCacher::Services{*services.app,
                                                              *services.books,
                                                              *ui::UiServices::current().device,
                                                              *services.engine,
                                                              {}});
    }
    return *m_cacher;
}

void TextReadVC3::onToolBarCache1(kit::Control *button)
{
    fnd::UserDefaults &defaults = *ReaderServices::current().defaults;
    // The explanation comes up until the reader has confirmed it once. Declining stores nothing,
    // so it appears again at the next tap.
    if (defaults.contains(kCacheTip)) {
        onToolBarCache2(button);
        return;
    }
    // The alert can outlast the reader or the button, so both are held weakly and checked when the
    // answer comes.
    QPointer<TextReadVC3> self(this);
    QPointer<kit::Control> anchor(button);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, static_cast<kit::View *>(button), QStringLiteral("缓存"),
        QStringLiteral(
            "缓存仅为了节省内容加载的时间，不会永久存储，不可导出或编辑，仅在阅读过程中缓"
            "存，退出阅读时将停止，可在设置中清除缓存。"),
        QStringLiteral("不清楚"), {QStringLiteral("我知道了")}, nullptr,
        [self, anchor](kit::AlertAction *) {
            ReaderServices::current().defaults->set(kCacheTip, QStringLiteral(""));
            if (self && anchor) self->onToolBarCache2(anchor);
        });
}

void TextReadVC3::onToolBarCache2(kit::Control *button)
{
    // A downloader with a book key counts as running, and then the menu offers stop and continue
    // instead of the three amounts.
    const bool running = !cacherManager().bookKey().isEmpty();
    const QStringList titles =
        running ? QStringList{QStringLiteral("停止缓存"), QStringLiteral("继续")}
                : QStringList{QStringLiteral("后面50章"), QStringLiteral("后面100章"),
                              QStringLiteral("后面全部")};
    // The base keeps the two menus apart in one index range. Idle, the rows give 0, 1 and 2;
    // running, stop gives 10 and continue gives 11, which onToolBarCacheByIndex ignores. Closing
    // the menu without a choice gives -1.
    const qint64 base = running ? 10 : 0;
    QPointer<TextReadVC3> self(this);
    showPopMenu(
        button, titles, 0,
        [self, base](int index) {
            if (self) self->onToolBarCacheByIndex(base + index);
        },
        [self] {
            if (self) self->onToolBarCacheByIndex(-1);
        });
    // The button stays lit while the menu is open; onToolBarCacheByIndex turns it off for a choice
    // and a dismissal alike.
    button->setSelected(true);
}

void TextReadVC3::onToolBarCacheByIndex(qint64 index)
{
    // Comes before the index is looked at, so that the button is also deselected when nothing else
    // is to be done.
    if (ReaderBarFactory *bars = ReaderServices::current().bars)
        bars->resetButtonSelected(false, toolBarBottom(), kCacheTag);
    if (index >= 0 && index <= 2) {
        ReadPageContainerProtocol *container = pageContainer();
        const ReadPageModel *model = container ? container->curPageModel() : nullptr;
        if (!model) return;
        // Index 1 asks for 100 chapters; index 2 passes the largest integer, so that the count
        // sets no practical limit. The chapter shown is the starting point, and without a page
        // model nothing starts.
        const qint64 counts[] = {50, 100, std::numeric_limits<qint64>::max()};
        const fnd::Value catalog = arrCatalog();
        BookCacher &cacher = cacherManager();
        // Set before the download starts, so that its first progress report already has a
        // receiver.
        cacher.setDelegate(this);
        cacher.cacheBook(dicFatBook(), catalog.isArray() ? catalog.array() : fnd::Array(),
                         model->nCpIndex(), counts[index]);
    } else if (index == 10) {
        cacherManager().stop(false);
    }
}

namespace {

void setCacheTitle(kit::View *bottom, const QString &title)
{
    // A missing bar or button is simply passed over, so callers need not check whether the bars
    // have been built.
    if (!bottom) return;
    if (auto *button = dynamic_cast<kit::Button *>(bottom->viewWithTag(TextReadVC3::kCacheTag)))
        button->setTitle(title);
}

} // namespace

void TextReadVC3::BookCacherDelegateUpdateProgress()
{
    // Nobody sees the title while the bars are hidden, so the work is skipped. Otherwise the
    // button reads, for example, "12/50".
    if (toolBarHidden() || !m_cacher) return;
    setCacheTitle(
        toolBarBottom(),
        QStringLiteral("%1/%2").arg(m_cacher->progressCount()).arg(m_cacher->needCacheCount()));
}

void TextReadVC3::BookCacherDelegateStop(bool finished)
{
    // Only a download that ran to its end reports its totals and failures; one that was broken off
    // just gets its button title back.
    if (finished && m_cacher)
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("缓存完成"),
                                                      QStringLiteral("进度:%1/%2 失败:%3")
                                                          .arg(m_cacher->progressCount())
                                                          .arg(m_cacher->needCacheCount())
                                                          .arg(m_cacher->cacheFailCount()),
                                                      3, nullptr, 0, 0);
    setCacheTitle(toolBarBottom(), QStringLiteral("缓存"));
}

// ---- Reloading the chapter shown

void TextReadVC3::onReloadContentEvent()
{
    ReadPageContainerProtocol *container = pageContainer();
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    const fnd::Value catalog = arrCatalog();
    // The chapter index is checked against the catalog before it is used to fetch the entry, as
    // the page model and the catalog are obtained separately.
    if (!model || !catalog.isArray() || model->nCpIndex() < 0 ||
        model->nCpIndex() >= catalog.array().size())
        return;
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    tool.showHud(QStringLiteral("正在刷新本章…"), QString(), 2, view(), 0, true);
    // One target serves repeated reloads. It captures this reader unguarded, which relies on the
    // reader owning it.
    if (!m_reloadTarget)
        m_reloadTarget = std::make_unique<ReplyTarget>(
            [this](const fnd::Value &response, const fnd::Dict &userInfo) {
                onReloadReply(response, userInfo);
            });
    const qint64 cp = model->nCpIndex();
    // Never from the cache: the fresh text replaces the stored copy, and the chapter is
    // typeset again from it once it is there.
    const QString refused = ReaderChapterQuery::current().queryChapter(
        dicFatBook(), catalog.array().at(cp), cp, fnd::Dict(), m_reloadTarget.get(), this, 1);
    // A query that could not be started says why in the returned text, and that message is shown
    // after the progress notice; an empty text means the reply will come to onReloadReply.
    if (!refused.isEmpty()) tool.showHudText(refused, view());
}

void TextReadVC3::onReloadReply(const fnd::Value &response, const fnd::Dict &userInfo)
{
    // An empty response means failure: the pages shown stay as they are and the error is looked up
    // from the query's user info.
    if (response.isNothing()) {
        QString error = ReaderChapterQuery::current().errorByUserInfo(userInfo);
        LCInterfaceTool::sharedInstance().showHudTextDetailView(QStringLiteral("刷新失败"), error,
                                                                view());
        return;
    }
    // Called directly rather than posted, so that only this reader typesets again and not other
    // readers listening to the notification.
    onResetContentNotify();
}

// ---- Read-aloud

ReaderSpeaker *TextReadVC3::speaker()
{
    // The factory may be absent, in which case null is returned and the next call tries again.
    // Callers have to check the result.
    if (!m_speaker)
        if (const auto &make = ReaderServices::current().makeSpeaker) m_speaker = make();
    return m_speaker.get();
}

void TextReadVC3::readAloud()
{
    const fnd::Value item =
        ui::UiServices::current().configValue(QStringLiteral("textRead_header_yuyin"));
    // A configured item replaces the built-in speech altogether: it is filled in with the book's
    // name and opened as an action, and none of the checks below apply.
    if (!item.isNothing()) {
        const fnd::Value filled = LCQuorvelConfig::replaceDic(
            item, dicFatBook().value(QStringLiteral("bookName")).toString());
        ui::UiServices::current().actions->openQuorvelConfigOutSide(filled, this);
        return;
    }
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    // Speech follows separate pages, so the vertical scrolling mode is turned down with a message.
    if (turnPageType() == 3) {
        tool.showHudTextDelayView(QStringLiteral("上下滑动翻页暂不支持朗读"), 2, view());
        return;
    }
    ui::AppHost *host = ui::UiServices::current().host;
    // Without a host or an active audio book there is nothing to interrupt, and speech starts
    // without asking.
    if (!host || host->activeAudioBook().isNothing()) {
        beginSpeak();
        return;
    }
    QPointer<TextReadVC3> self(this);
    tool.showAlert(this, QStringLiteral("朗读文本"),
                   QStringLiteral("音频播放器正在使用中，朗读文本将关闭音频播放器"),
                   QStringLiteral("不朗读"), QStringLiteral("开始朗读"), nullptr,
                   [self](kit::AlertAction *) {
                       // The host is looked up again, since the alert may be answered much later.
                       if (ui::AppHost *host = ui::UiServices::current().host)
                           host->clearActiveAudioReader();
                       // Speech starts 0.3 seconds after the audio reader is cleared, not in the
                       // same step. The reader may close in that time, hence the weak pointer.
                       fnd::dispatch::after(0.3, fnd::dispatch::Queue::Main, [self] {
                           if (self) self->beginSpeak();
                       });
                   });
}

void TextReadVC3::beginSpeak()
{
    ReadPageContainerProtocol *container = pageContainer();
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    if (!model) return;
    // Speech cannot go on past a page that failed to load, so it is ended here instead of leaving
    // the speaking state on.
    if (model->pageStatus() == ReadPageModel::StatusError) {
        if (speaking()) stopSpeak();
        return;
    }
    // A page in any other state without content is left alone and the speaking state is kept, so
    // that didPagingCompleted can start again once content is there.
    if (model->pageStatus() != ReadPageModel::StatusContent) return;
    ReaderSpeaker *voice = speaker();
    if (!voice) {
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("此版本没有朗读"), view());
        return;
    }
    hideToolBar();
    // Set before the voice starts, because didPagingCompleted uses this state to decide whether to
    // go on with the next page.
    setSpeaking(true);
    voice->setReader(this);
    voice->beginSpeak();
}

void TextReadVC3::stopSpeak()
{
    if (m_speaker) m_speaker->stopSpeak();
    // The speaker is discarded, not paused: the next start makes a new one, and until then tag 304
    // has no spoken position to go to.
    m_speaker.reset();
    hideToolBar();
    setSpeaking(false);
}

void TextReadVC3::didPagingCompleted(bool byReader)
{
    // The base class finishes its own handling of the new page first, as beginSpeak goes by the
    // container's current page.
    TextReadVC2::didPagingCompleted(byReader);
    // Page by page, each new page is read from its start.
    if (speaking() && setting(QStringLiteral("tr_speakType")).toInt() == 0) beginSpeak();
}
