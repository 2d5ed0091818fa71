/*
 * Shows a comic one picture a page, with pinch and double-tap zoom. The container supplies the
 * chapter typesetting and makes the pages. A page given an entry copies it into m_page and loads
 * it, and a refusal brings up a panel whose retry runs the same load again. The container passes
 * double taps to the current page, and reloads or cancellations to the pages it holds. A page's
 * subviews exist only once its view has loaded, so entry points either ask for the view first or
 * check for null.
 */
#include "media/comic/ComicRPageContainer.h"

#include "media/comic/ComicChapter.h"
#include "media/comic/ComicPicture.h"
#include "media/comic/ComicReadVC.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"

#include <algorithm>

namespace {

QColor nearBlack()
{
    // 0.109816 * 255 + 0.5 is about 28.5, cut to 28: the added half rounds to the nearest level.
    const int level = int(0.109816 * 255 + 0.5);
    return QColor(level, level, level);
}

} // namespace

// ---- Page

ComicRPageContainerPage::ComicRPageContainerPage(ReadPageContainer *container)
    : m_container(container)
{
}

ComicRPageContainerPage::~ComicRPageContainerPage()
{
    // The scroll view calls its delegate on zooming, so it must not keep a pointer to a page that
    // is gone.
    if (m_scrollView) m_scrollView->setDelegate(nullptr);
}

void ComicRPageContainerPage::viewDidLoad()
{
    ReadPageContainerPage::viewDidLoad();
    kit::View *page = view();
    page->setBackgroundColor(nearBlack());
    const QRectF bounds = page->bounds();
    m_placeLb = new kit::Label(page);
    m_placeLb->setFrame(bounds);
    m_placeLb->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_placeLb->setAlignment(Qt::AlignCenter);
    m_placeLb->setTextColor(Qt::white);
    m_placeLb->setFont(kit::systemFont(100));
    m_scrollView = new kit::ScrollView(bounds, page);
    m_scrollView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setMinimumZoomScale(1.0);
    m_scrollView->setMaximumZoomScale(kMaxZoom);
    m_scrollView->setDelegate(this);
    m_imgView = new kit::ImageView(m_scrollView);
    m_imgView->setFrame(QRectF(QPointF(), bounds.size()));
    m_imgView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_imgView->setContentMode(kit::ContentMode::ScaleAspectFit);
    m_indicator = new kit::ActivityIndicator(kit::ActivityIndicator::White, page);
    m_indicator->setCenter(bounds.center());
    m_indicator->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleRightMargin |
                                     kit::FlexibleTopMargin | kit::FlexibleBottomMargin);
    // The page number lies behind the scroll view: it shows while the picture loads, and the
    // loaded picture is drawn over it. That is why a successful load need not clear it.
    m_placeLb->lower();
    m_refusal = std::make_unique<comic::RefusalPanel>(
        page, [container = m_container]() -> ReadErrorViewDelegate * {
            return container ? container->reader() : nullptr;
        });
}

void ComicRPageContainerPage::showContent(const std::any *entry, const QString &title)
{
    // Asking for the view makes sure viewDidLoad() has run, since both branches below use the
    // subviews it makes.
    view();
    // An entry holding another type casts to null and is treated like no entry: the page is
    // emptied.
    const auto *page = entry ? std::any_cast<ComicPage>(entry) : nullptr;
    if (page) {
        // A copy, so that a later retry or reload does not depend on the caller's entry still
        // being there.
        m_page = *page;
        loadPicture();
    } else {
        cancelImageLoad();
        m_page.reset();
        m_placeLb->setText(QString());
    }
    ReadPageContainerPage::showContent(entry, title);
}

// Needs m_page set and the view loaded. The first load, the panel's retry and reloadIfRefused()
// all come through here, so each starts by hiding an old refusal.
void ComicRPageContainerPage::loadPicture()
{
    m_refusal->hide();
    const ReadPageModel &model = pageModel();
    // The index counts from 0: index 0 of 12 pages reads "1/12". The page model must already be
    // set at this point, before the base class's showContent() is called.
    m_placeLb->setText(QStringLiteral("%1/%2").arg(model.nPageIndex() + 1).arg(model.nPageCount()));
    // Started before the load, because a missing page is answered within the call; started
    // afterwards, the indicator would spin on with nothing left to stop it.
    m_indicator->startAnimating();
    QPointer<ComicRPageContainerPage> self(this);
    comic::loadPicture(
        m_imgView, *m_page,
        [self](const QImage &image, const QString &error, image::CacheType, const QString &) {
            if (!self) return;
            self->m_indicator->stopAnimating();
            if (!image.isNull()) return;
            // With no picture to cover it, the number would show through behind the refusal panel.
            self->m_placeLb->setText(QString());
            self->m_refusal->show(error, [self] {
                // The panel can be tapped much later, so both the page and its entry are checked
                // again.
                if (self && self->m_page) self->loadPicture();
            });
        });
}

void ComicRPageContainerPage::reloadIfRefused()
{
    // Pictures that are loaded or still loading are left alone. m_refusal is null until the view
    // has loaded.
    if (m_refusal && m_refusal->isShown() && m_page) loadPicture();
}

void ComicRPageContainerPage::cancelImageLoad()
{
    // Without an image view no load was ever started. m_page is kept on purpose of a later load
    // only; hiding the refusal below means reloadIfRefused() passes this page over.
    if (!m_imgView) return;
    image::cancelImageLoad(m_imgView);
    m_imgView->setImage(QImage());
    m_indicator->stopAnimating();
    m_refusal->hide();
}

void ComicRPageContainerPage::showErrorView(const QString &message, const QString &title,
                                            ReadErrorViewDelegate *delegate)
{
    view();
    m_placeLb->setText(QString());
    // A late picture or refusal must not appear together with the chapter's error, so the load is
    // dropped before the error is shown.
    cancelImageLoad();
    ReadPageContainerPage::showErrorView(message, title, delegate);
    // Done after the base call, which is given the message and may have only then made the error
    // view.
    if (ReadErrorView *error = errorView();
        error && error->titleLb()->textColor() != QColor(Qt::white))
        error->titleLb()->setTextColor(Qt::white);
}

void ComicRPageContainerPage::viewWillDisappear(bool animated)
{
    ReadPageContainerPage::viewWillDisappear(animated);
    // The page returns to its unzoomed size, so turning back to it does not show an enlarged
    // corner.
    if (m_scrollView) m_scrollView->setZoomScale(1.0, true);
}

void ComicRPageContainerPage::onDoubleTapEvent()
{
    if (!m_imgView || m_imgView->image().isNull()) return;
    // Anything below the maximum goes to the maximum, a half-pinched picture too; only a picture
    // at full zoom returns to 1.
    if (m_scrollView->zoomScale() < m_scrollView->maximumZoomScale())
        m_scrollView->setZoomScale(m_scrollView->maximumZoomScale(), true);
    else
        m_scrollView->setZoomScale(m_scrollView->minimumZoomScale(), true);
}

kit::View *ComicRPageContainerPage::viewForZoomingInScrollView(kit::ScrollView *)
{
    // With null there is nothing to zoom, so an empty or refused page does not react to a pinch.
    return m_imgView && !m_imgView->image().isNull() ? m_imgView : nullptr;
}

void ComicRPageContainerPage::scrollViewDidZoom(kit::ScrollView *scrollView)
{
    const QSizeF bounds = scrollView->bounds().size();
    const QSizeF content = scrollView->contentSize();
    // Keeps the picture centred along a side where it is smaller than the view. Content of 300 x
    // 900 in bounds of 400 x 800 gives dx 50 and dy 0, so the centre is (200, 450): in the middle
    // across, and scrolling freely down.
    const double dx = content.width() < bounds.width() ? (bounds.width() - content.width()) / 2 : 0;
    const double dy =
        content.height() < bounds.height() ? (bounds.height() - content.height()) / 2 : 0;
    m_imgView->setCenter(QPointF(content.width() / 2 + dx, content.height() / 2 + dy));
}

// ---- Container

ComicRPageContainer::ComicRPageContainer(ComicReadVC *reader, const kit::PageViewOptions &options)
    : ReadPageContainer(reader, 0, options)
{
}

void ComicRPageContainer::viewDidLoad()
{
    ReadPageContainer::viewDidLoad();
    auto *doubleTap = new kit::TapGestureRecognizer([this](kit::GestureRecognizer *g) {
        if (g->state() == kit::GestureRecognizer::Ended) onDoubleTapEvent();
    });
    doubleTap->numberOfTapsRequired = 2;
    view()->addGestureRecognizer(doubleTap);
    // The reader's tap (its bars and tap zones) waits until a second tap is no longer
    // coming, so a double tap zooms instead of showing the bars.
    if (reader() && reader()->tapGesture())
        reader()->tapGesture()->requireGestureRecognizerToFail(doubleTap);
}

void ComicRPageContainer::onDoubleTapEvent()
{
    // The current page may be missing or of another kind; the cast then gives null and the tap
    // does nothing.
    if (auto *page = dynamic_cast<ComicRPageContainerPage *>(curPageVC())) page->onDoubleTapEvent();
}

ChapterTypesetting ComicRPageContainer::divisionResponse() const
{
    auto *comicReader = dynamic_cast<ComicReadVC *>(reader());
    // No heights are asked for, since a page fits its picture to the view; the 0 only ends up in
    // the layout values. A reader of another type becomes null, which typesetting() accepts.
    return comic::typesetting(comicReader, false, 0);
}

ReadPageContainerPage *ComicRPageContainer::makeContentPage()
{
    return new ComicRPageContainerPage(this);
}

void ComicRPageContainer::gotoRecord(const fnd::Value &record)
{
    // Must come before the jump: afterwards it could cancel loads the new place has just started.
    if (auto *comicReader = dynamic_cast<ComicReadVC *>(reader())) comicReader->cancelImgLoad();
    ReadPageContainer::gotoRecord(record);
}

void ComicRPageContainer::reloadRefusedPictures()
{
    // Goes through the held pages, not just the current one, so a refused neighbour is loaded
    // before the reader turns to it.
    for (ReadPageContainerPage *page : contentPages())
        if (auto *comicPage = dynamic_cast<ComicRPageContainerPage *>(page))
            comicPage->reloadIfRefused();
}

void ComicRPageContainer::cancelImageLoads()
{
    // Prefetched addresses belong to no page, so cancelling the pages' own loads would leave them
    // running.
    image::Prefetcher::shared().cancelPrefetching();
    for (ReadPageContainerPage *page : contentPages())
        if (auto *comicPage = dynamic_cast<ComicRPageContainerPage *>(page))
            comicPage->cancelImageLoad();
}
