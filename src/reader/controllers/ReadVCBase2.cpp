/*
 * Runs a paged reading screen: it turns taps, bar buttons and slider moves into calls on the
 * subclass's page container, and the container's position back into a reading record. A position
 * goes in through onOpenRecord(); when the container has placed or turned a page,
 * didPagingCompleted() stores the record and updates the bars. The container is fetched anew
 * through pageContainer() in each handler and may be null, so it is tested before use.
 * Auto-reading and the keep-awake setting share one application-wide idle timer flag, which is
 * released when the screen disappears.
 */
#include "reader/controllers/ReadVCBase2.h"

#include "core/constants/AppConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/ReadingRecord.h"
#include "platform/kit/application/application.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/controls/value_controls.h"
#include "reader/containers/ReadPageContainerProtocol.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/ReaderBarFactory.h"
#include "reader/typesetting/PaibanManager.h"

#include <algorithm>

namespace {

void setIdleTimerDisabled(bool disabled)
{
    kit::Application::shared().setIdleTimerDisabled(disabled);
}

} // namespace

// ---- Life cycle

void ReadVCBase2::viewDidLoad()
{
    setShowNvBar(false);
    ReadVCBase1::viewDidLoad();
    m_tap =
        new kit::TapGestureRecognizer([this](kit::GestureRecognizer *g) { onTapGestureEvent(g); });
    // As delegate the reader can refuse touches that land on a bar, so pressing a button does not
    // also toggle the bars.
    m_tap->setDelegate(this);
    view()->addGestureRecognizer(m_tap);
    // Keys and the wheel steps no page took.
    view()->setFocusPolicy(Qt::StrongFocus);
    view()->installEventFilter(this);
}

void ReadVCBase2::viewWillAppear(bool animated)
{
    ReadVCBase1::viewWillAppear(animated);
    if (setting(QStringLiteral("changLiang")).toBool()) setIdleTimerDisabled(true);
    // The bars count as shown until viewDidAppear() creates them and then hides them, in that
    // order.
    m_toolBarHidden = false;
    m_statusBarStatus = setting(QStringLiteral("r_statusBarStatus")).toInt();
}

void ReadVCBase2::viewDidAppear(bool animated)
{
    ReadVCBase1::viewDidAppear(animated);
    createToolbar();
    hideToolBar();
}

void ReadVCBase2::viewWillDisappear(bool animated)
{
    ReadVCBase1::viewWillDisappear(animated);
    // Clears the flag whether the setting or auto-reading raised it, so other screens do not
    // inherit it.
    if (kit::Application::shared().isIdleTimerDisabled()) setIdleTimerDisabled(false);
}

void ReadVCBase2::viewWillTransitionToSize(const QSizeF &size)
{
    ReadVCBase1::viewWillTransitionToSize(size);
    resetToolBarAfterRotateByScreenSize(size);
}

void ReadVCBase2::onTapGestureEvent(kit::GestureRecognizer *)
{
    changeToolBar();
}

// ---- Gestures

bool ReadVCBase2::gestureRecognizerShouldBegin(kit::GestureRecognizer *g)
{
    // Only the stack's pop swipe is restricted; other recognizers may start.
    if (g != popGesture()) return true;
    const qint64 type = setting(QStringLiteral("r_popGestureType")).toInt();
    if (type == 0) return false;
    // Type 0 refuses the swipe, and with the bars shown any other type allows it. With them
    // hidden, type 1 depends on the page mode: a text reader with tr_turnPageType 1 refuses and
    // with 2 allows, while a comic reader allows cr_pageType 0 and refuses 1.
    if (!m_toolBarHidden || type != 1) return true;
    // The horizontal turns (slide and curl) own the swipe.
    if (sourceType() == QStringLiteral("text"))
        return setting(QStringLiteral("tr_turnPageType")).toInt() >= 2;
    if (sourceType() == QStringLiteral("comic"))
        return setting(QStringLiteral("cr_pageType")).toInt() < 1;
    return true;
}

bool ReadVCBase2::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *,
                                                      const kit::Touch &touch)
{
    if (m_toolBarHidden) return true;
    for (kit::View *bar :
         {m_toolBarBottom.data(), m_toolBarHeader.data(), m_toolBarPageSlider.data(),
          m_toolBarSpeaker.data(), m_toolBarAutoRead.data(), m_toolBarSetting.data()}) {
        // The touch is converted to the bar's own coordinates, so it is compared with bounds, not
        // frame. Bars not yet made are null and skipped.
        if (bar && bar->bounds().contains(touch.locationInView(bar))) return false;
    }
    return true;
}

// ---- Status bar

bool ReadVCBase2::prefersStatusBarHidden()
{
    // Any status other than 0 keeps the status bar visible, as does a screen that is not visible
    // itself.
    if (m_statusBarStatus != 0 || !viewVisible()) return false;
    if (m_toolBarHidden) return true;
    // A header moved off the top counts as hidden whatever the flag says: at y -64 with height 64
    // its bottom is 0.
    if (m_toolBarHeader && m_toolBarHeader->frame().bottom() < 1) return true;
    const QSizeF size = screenSize();
    // With the bars shown, only a non-pad in landscape hides it, for example at 800 by 400.
    return !isPad() && size.width() > size.height();
}

// ---- Container

void ReadVCBase2::onCatalogUpdated()
{
    if (ReadPageContainerProtocol *container = pageContainer()) container->clearPageData();
}

void ReadVCBase2::onSourceChanged()
{
    if (ReadPageContainerProtocol *container = pageContainer()) container->clearPageData();
}

void ReadVCBase2::onOpenRecord(const fnd::Value &record)
{
    if (ReadPageContainerProtocol *container = pageContainer()) container->gotoRecord(record);
}

fnd::Value ReadVCBase2::getReadRecord()
{
    const fnd::Value catalog = arrCatalog();
    const qint64 count = catalog.isArray() ? catalog.array().size() : 0;
    // pageContainer() may build a container, so it is asked only when there is a catalogue; asking
    // for the position does not create one needlessly.
    ReadPageContainerProtocol *container = count ? pageContainer() : nullptr;
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    // The chapter must exist in the current catalogue: with 10 chapters, index 10 gives nil
    // instead of a record pointing past the end.
    if (!model || model->nCpIndex() < 0 || model->nCpIndex() >= count) return {};
    const float progress = PaibanManager::pageProgressByPageCount(
        model->nPageCount(), model->nPageIndex(), model->fPageProgress(), model->bUsePageIndex());
    return ReadingRecord::stamped(model->nCpIndex(), progress, getNonullCpTitle(model->nCpIndex()),
                                  container->curPlace());
}

void ReadVCBase2::didPagingCompleted(bool byReader)
{
    // The waiting place is dropped once a page stands; otherwise a catalogue arriving later would
    // move the reader back to it.
    setDicGoAfterLoadCatalog(fnd::Value());
    resetLoadCatalogTip(false);
    // With the last shelf write 30 s ago only the book is updated; with 70 s the shelf is written
    // as well.
    storeReadRecord(kReadingSaveInterval);
    // A turn by the reader puts the bars away. A placement by the container, such as after a
    // slider jump, leaves them up with fresh values.
    if (byReader)
        hideToolBar();
    else
        resetToolBarValues();
}

// ---- Tool-bar events

void ReadVCBase2::onToolBarEvent(kit::Control *button)
{
    ReadPageContainerProtocol *container = nullptr;
    // The tags are the contract with whoever makes the buttons; an unlisted tag does nothing here.
    switch (button->tag()) {
    case 1:
        LCControllerManager::sharedInstance().showParamsParent(
            QStringLiteral("CatalogCon"),
            fnd::Dict{{QStringLiteral("arrSource"), arrCatalog()},
                      {QStringLiteral("dicFatBook"), dicFatBook()},
                      {QStringLiteral("showBookMark"), sourceType() == QStringLiteral("text")}},
            this);
        break;
    case 4:
        openSourceCon();
        break;
    case 5:
        onBackEvent();
        break;
    case 8:
        onMoreBtnEvent(button);
        break;
    case 11:
    case 12:
        // 12 goes to the next chapter, 11 passes false for the previous one.
        if ((container = pageContainer())) container->gotoNextCp(button->tag() == 12);
        hideToolBarHeader();
        break;
    case 306:
        stopAutoRead();
        break;
    case 1302:
        openShequCon();
        break;
    case 1303:
        startAutoRead();
        break;
    default:
        break;
    }
}

void ReadVCBase2::startAutoRead()
{
    ReadPageContainerProtocol *container = pageContainer();
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    // Checked before any state changes, so a refused start leaves the bars, the mark and the idle
    // timer as they were.
    if (!model || model->pageStatus() != ReadPageModel::StatusContent) {
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("当前页没有可读内容"), view());
        return;
    }
    hideToolBar();
    // Set before a container may be rebuilt below, so a subclass that looks at autoReading() while
    // building already sees it.
    m_autoReading = true;
    setIdleTimerDisabled(true);
    if (!container->canAutoRead()) {
        // Reopening the position makes the subclass build a container that scrolls.
        removePageContainer();
        openRecord(fnd::Value(), QString());
    }
    // Fetched again because the pointer above may belong to the container just removed.
    if ((container = pageContainer())) container->startAutoRead();
}

void ReadVCBase2::stopAutoRead()
{
    hideToolBar();
    m_autoReading = false;
    if (ReadPageContainerProtocol *container = pageContainer()) container->stopAutoRead();
    // The screen stays awake when the setting asks for it even without auto-reading.
    if (!setting(QStringLiteral("changLiang")).toBool()) setIdleTimerDisabled(false);
}

// ---- Sliders

void ReadVCBase2::onPageSliderEvent(kit::Slider *slider)
{
    ReadPageContainerProtocol *container = pageContainer();
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    if (!model || model->pageStatus() != ReadPageModel::StatusContent) return;
    const double value = slider->value();
    // At the slider's end the formula gives one page past the last.
    const qint64 last = std::max<qint64>(1, model->nPageCount());
    // The tip counts pages from 1: with 20 pages, 0.5 gives 11, and 1.0 gives 21, cut to 20. With
    // no pages the upper bound is still 1, as std::clamp needs it not below the lower one.
    const qint64 page = std::clamp<qint64>(qint64(value * model->nPageCount() + 1), 1, last);
    const QString tip =
        QString::asprintf("%.2f%%  ", value * 100) + QStringLiteral("第%1页").arg(page);
    if (ReaderBarFactory *bars = ReaderServices::current().bars)
        bars->resetPageSliderTip(m_toolBarPageSlider, tip, true, false);
    hideToolBarHeader();
}

void ReadVCBase2::onPageSliderEndEvent(kit::Slider *slider)
{
    ReadPageContainerProtocol *container = pageContainer();
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    if (model && model->pageStatus() == ReadPageModel::StatusContent) {
        const float value = slider->value();
        // Compares zero-based pages, unlike the tip: with 20 pages on index 10, releasing at 0.52
        // gives 10 and stays, while 0.62 gives 12 and jumps within the chapter.
        if (qint64(value * model->nPageCount()) != model->nPageIndex())
            container->gotoRecord(ReadingRecord::at(model->nCpIndex(), value));
    }
    // Outside the content test, so the tip also goes when the page has lost its content during the
    // drag.
    if (ReaderBarFactory *bars = ReaderServices::current().bars)
        bars->resetPageSliderTip(m_toolBarPageSlider, QString(), false, false);
}

void ReadVCBase2::onAutoReadSliderEvent(kit::Slider *slider)
{
    // The rate is stored before the container starts again, so that start can use the new value.
    // Calling the container directly leaves the bars alone.
    ReaderServices::current().app->setAutoReadRate(slider->value());
    if (ReadPageContainerProtocol *container = pageContainer()) container->startAutoRead();
}

void ReadVCBase2::adoptContainer(kit::ViewController *container)
{
    addChildViewController(container);
    // Beneath the tool bars.
    view()->insertSubview(container->view(), 0);
    // The frame fills the view once; the flexible mask keeps it filled when the size changes.
    container->view()->setFrame(view()->bounds());
    container->view()->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    // A child that arrives on a shown screen appears with it, so it hears of the screen's
    // later disappearances and returns.
    if (appearState() == kit::AppearState::Appeared) {
        container->beginAppearanceTransition(true, false);
        container->endAppearanceTransition();
    }
}

void ReadVCBase2::dropContainer(kit::ViewController *container)
{
    // Only a container that has appeared is told to disappear, so the two calls stay paired. It
    // happens before the removal, while the container is still a child with its view in place.
    if (container->appearState() == kit::AppearState::Appeared) {
        container->beginAppearanceTransition(false, false);
        container->endAppearanceTransition();
    }
    container->removeFromParentViewController();
    // viewIfLoaded() avoids creating a view merely to remove it.
    if (kit::View *v = container->viewIfLoaded()) v->removeFromSuperview();
    // A container may be on the stack (its own callback); it goes once that returns.
    container->deleteLater();
}
