/*
 * Runs the comic reader's screen: it builds the strip or the page-turn container for the stored
 * mode, passes header fields and prefetches to the pictures, and draws the progress tip. At most
 * one container is held at a time; pageContainer makes it on demand, and a mode change stores the
 * new mode, drops the container and reopens the place. A chapter that has been read comes in
 * through chapterRead, which updates the shared header set before anything is fetched with it.
 * That set is emptied only when a jump noted by tryOpenRecord reaches onOpenRecord.
 */
#include "media/comic/ComicReadVC.h"

#include "ui/routing/LCControllerManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "media/comic/ComicImgTransformer.h"
#include "media/comic/ComicRPageContainer.h"
#include "media/comic/ComicRScrollContainer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/controls/controls.h"
#include "reader/containers/ReadPageContainerProtocol.h"
#include "reader/controllers/ReaderBarFactory.h"
#include "reader/controllers/ReaderServices.h"

#include <algorithm>

namespace {

const QString kPageTypeKey = QStringLiteral("cr_pageType");

QColor nearBlack()
{
    const int level = int(0.109816 * 255 + 0.5);
    return QColor(level, level, level);
}

} // namespace

const QString ComicReadVC::kSettingsFile = QStringLiteral("dir_res/plist_settingComicRead.plist");

ComicReadVC::~ComicReadVC()
{
    // The header set and the container pointers are members, so they are still there for this
    // call; a container already destroyed reads as null and is skipped.
    cancelImgLoad();
}

qint64 ComicReadVC::pageType()
{
    return ReaderServices::current().defaults->integer(kPageTypeKey);
}

QStringList ComicReadVC::modeTitles(qint64 current)
{
    // The order matters: the index picked in the menu is stored as the page type.
    QStringList titles{QStringLiteral("滚动模式(上下)"), QStringLiteral("普通模式(左右无间隔)"),
                       QStringLiteral("普通模式(左右有间隔)"),
                       QStringLiteral("日漫模式(右左无间隔)"),
                       QStringLiteral("日漫模式(右左有间隔)")};
    // Any value outside 0 to 3 marks the last title, so a stray stored value such as 7 or -1
    // cannot index past the list.
    const qsizetype marked = current >= 0 && current <= 3 ? current : 4;
    titles[marked] = QStringLiteral("   ") + titles[marked] + QStringLiteral("✓");
    return titles;
}

void ComicReadVC::viewDidLoad()
{
    ReadVCBase2::viewDidLoad();
    view()->setBackgroundColor(nearBlack());
    image::Prefetcher &prefetcher = image::Prefetcher::shared();
    // One prefetch at a time and at low priority, to leave room for the pictures being looked at.
    prefetcher.maxConcurrentPrefetchCount = 1;
    prefetcher.options = image::LowPriority | image::AllowInvalidSSLCertificates;
}

void ComicReadVC::viewDidAppear(bool animated)
{
    ReadVCBase2::viewDidAppear(animated);
    resetProgressTip();
    // Key presses go to the focused view, and the screen shown before may have held the focus.
    view()->setFocus();
}

void ComicReadVC::didPagingCompleted(bool byReader)
{
    ReadVCBase2::didPagingCompleted(byReader);
    resetProgressTip();
}

void ComicReadVC::tryOpenRecord(const fnd::Value &record, const QString &sourceName)
{
    // Set before the base call, which may open the record at once and so reach onOpenRecord.
    // Reopening for a mode change calls openRecord directly, and the flag stays unset.
    m_jumping = true;
    ReadVCBase2::tryOpenRecord(record, sourceName);
}

void ComicReadVC::onOpenRecord(const fnd::Value &record)
{
    // Emptied before the base opens the place, so that fields from chapters read during the
    // opening join the new set and are not wiped.
    if (m_jumping) m_headers->forget();
    m_jumping = false;
    ReadVCBase2::onOpenRecord(record);
}

// ---- Container

ReadPageContainer *ComicReadVC::pagedContainer() const
{
    return m_pageContainerA;
}

ReadPageContainerProtocol *ComicReadVC::pageContainer()
{
    // An existing container is returned whatever the stored mode says; a new mode takes effect
    // only after removePageContainer.
    if (m_pageContainerA) return m_pageContainerA;
    if (m_pageContainerB) return m_pageContainerB;
    const fnd::Value catalog = arrCatalog();
    // Callers must expect null until a catalogue with at least one chapter is there.
    if (!catalog.isArray() || catalog.array().isEmpty()) return nullptr;
    const qint64 type = pageType();
    if (type == 0) {
        // The member is set before adoptContainer, so a call back into pageContainer during
        // adoption finds this container and does not build a second.
        m_pageContainerB = new ComicRScrollContainer(this);
        adoptContainer(m_pageContainerB);
        m_pageContainerB->view()->setBackgroundColor(view()->backgroundColor());
        return m_pageContainerB;
    }
    kit::PageViewOptions options;
    // Type 4, for example, gets both the 10-point gap here and the reversed order below; type 3
    // gets only the reversed order.
    if (type == 2 || type == 4) options.interPageSpacing = kPageGap;
    m_pageContainerA = new ComicRPageContainer(this, options);
    m_pageContainerA->setReverse(type >= 3);
    adoptContainer(m_pageContainerA);
    m_pageContainerA->view()->setBackgroundColor(view()->backgroundColor());
    return m_pageContainerA;
}

void ComicReadVC::removePageContainer()
{
    if (ComicRPageContainer *a = m_pageContainerA) {
        // The container is cut off from the reader before it is dropped, so anything it still does
        // on the way out finds no reader to call.
        a->setReader(nullptr);
        dropContainer(a);
        m_pageContainerA = nullptr;
    }
    if (ComicRScrollContainer *b = m_pageContainerB) {
        b->setReader(nullptr);
        dropContainer(b);
        m_pageContainerB = nullptr;
    }
}

// ---- Tool bar and mode menu

void ComicReadVC::onToolBarEvent(kit::Control *button)
{
    if (button->tag() == kSettingsTag) {
        LCControllerManager::sharedInstance().show(
            QStringLiteral("LCSettingVCBase"),
            fnd::Dict{{QStringLiteral("fileName"), kSettingsFile}}, this, 0);
        return;
    }
    if (button->tag() == kModeTag) {
        onToolBarCache(button);
        return;
    }
    ReadVCBase2::onToolBarEvent(button);
}

void ComicReadVC::onToolBarCache(kit::View *button)
{
    QPointer<ComicReadVC> self(this);
    // Both callbacks end in onToolBarCacheByIndex, with -1 for a menu closed without a choice, so
    // the button's selected state is cleared either way. The menu may outlast the reader, hence
    // the weak pointer.
    showPopMenu(
        button, modeTitles(pageType()), kMenuWidth,
        [self](int index) {
            if (self) self->onToolBarCacheByIndex(index);
        },
        [self] {
            if (self) self->onToolBarCacheByIndex(-1);
        });
    if (auto *control = dynamic_cast<kit::Control *>(button)) control->setSelected(true);
}

void ComicReadVC::onToolBarCacheByIndex(int index)
{
    if (index >= 0 && index != pageType()) {
        // The mode must be stored before the place is reopened, since pageContainer reads it to
        // choose what to build. Picking the current mode skips all of this and only resets the
        // button.
        ReaderServices::current().defaults->set(kPageTypeKey, qint64(index));
        removePageContainer();
        openRecord(dicGoAfterLoadCatalog(), QString());
    }
    if (ReaderBarFactory *bars = ReaderServices::current().bars)
        bars->resetButtonSelected(false, toolBarBottom(), kModeTag);
}

// ---- Pictures

void ComicReadVC::chapterRead(const net::Headers &headers, const QStringList &prefetch,
                              const QString &source)
{
    // Taken first, so the prefetch below already carries the fields this chapter brought.
    const bool newField = m_headers->take(headers);
    // The parameter hides the method of the same name, so this-> is needed.
    this->prefetch(prefetch, m_headers->forChapter(headers), source);
    // Without a new field, a refused picture would only be asked for again in the same way.
    if (!newField) return;
    // Pictures refused while the field was unknown are asked again with it.
    if (m_pageContainerA) m_pageContainerA->reloadRefusedPictures();
    if (m_pageContainerB) m_pageContainerB->reloadRefusedPictures();
}

void ComicReadVC::prefetch(const QStringList &urls, const net::Headers &headers,
                           const QString &source)
{
    if (urls.isEmpty()) return;
    image::Context context = ComicImgTransformer::webImageContext();
    // Set on this local context, so the fields travel with these requests alone.
    context.headers = headers;
    image::Prefetcher::shared().prefetchURLs(urls, source, context);
}

void ComicReadVC::cancelImgLoad()
{
    // Stopped here as well as in the containers, so it also ends when no container exists.
    image::Prefetcher::shared().cancelPrefetching();
    if (m_pageContainerA) m_pageContainerA->cancelImageLoads();
    if (m_pageContainerB) m_pageContainerB->cancelImageLoads();
}

// ---- Progress tip

kit::Label *ComicReadVC::lbProgress()
{
    if (!m_lbProgress) {
        m_lbProgress = new kit::Label(view());
        m_lbProgress->setBackgroundColor(QColor(0, 0, 0, int(0.7 * 255)));
        m_lbProgress->setAlignment(Qt::AlignCenter);
        m_lbProgress->setTextColor(Qt::white);
        m_lbProgress->setFont(kit::systemFont(12));
        // Flexible left and top margins keep the tip in the lower right corner when the view is
        // resized, so resetProgressTip need not place it again.
        m_lbProgress->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleTopMargin);
        // It sits over the pages' lower right corner, where a swipe to the next page starts.
        m_lbProgress->setUserInteractionEnabled(false);
    }
    return m_lbProgress;
}

void ComicReadVC::resetProgressTip()
{
    const bool title = setting(QStringLiteral("cr_showCpTitle")).toBool();
    const bool page = setting(QStringLiteral("cr_showPProgress")).toBool();
    const bool whole = setting(QStringLiteral("cr_showFProgress")).toBool();
    // pageContainer would build a container if there were none, and updating the tip must not do
    // that.
    ReadPageContainerProtocol *container =
        (m_pageContainerA || m_pageContainerB) ? pageContainer() : nullptr;
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    // The last test also keeps an empty chapter count away from the division below. The label is
    // hidden only if it exists, so a reader with all three switches off never makes one.
    if ((!title && !page && !whole) || !model || model->nCpIndex() >= model->nCpCount()) {
        if (m_lbProgress) m_lbProgress->setHidden(true);
        return;
    }
    QString text;
    if (title) text += getNonullCpTitle(model->nCpIndex());
    if (page)
        text += QStringLiteral("  %1/%2").arg(model->nPageIndex() + 1).arg(model->nPageCount());
    if (whole) {
        // At least 1, so a chapter with no pages counted does not divide by zero.
        const double pages = double(std::max<qint64>(model->nPageCount(), 1));
        // Finished chapters plus the share of this one: chapter index 4 of 20 at page index 4 of
        // 10 is (4 + 0.5) / 20, shown as 22.50%. The last page of the last chapter gives 100.00%.
        const double percent =
            (double(model->nCpIndex()) + double(model->nPageIndex() + 1) / pages) /
            double(model->nCpCount()) * 100;
        text += QStringLiteral("  %1%").arg(percent, 0, 'f', 2);
    }
    kit::Label *label = lbProgress();
    if (label->text() != text) {
        const double width =
            LCCommonTool::sharedInstance().sizeWithFont(label->font(), text).width() + 20;
        const QSizeF size = view()->bounds().size();
        // The text gets 10 points on each side, and the tip sits 10 from the right and bottom
        // edges: a text 80 wide in a 400 by 800 view gives a frame 100 wide at x 290, y 765.
        label->setFrame(QRectF(size.width() - width - 10, size.height() - 25 - 10, width, 25));
        label->setCornerRadius(4);
        label->setClipsToBounds(true);
        label->setText(text);
    }
    label->setHidden(false);
}
