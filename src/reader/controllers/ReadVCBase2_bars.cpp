// The reader's tool bars: built once by the bar factory, laid out for the screen's size,
// shown and hidden together with a 0.3 s slide, or replaced by the read-aloud or auto-read
// bar while those modes run.

#include "core/device/LCDeviceInfoManager.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/window.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/ReadVCBase2.h"
#include "reader/controllers/ReaderBarFactory.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

QSizeF ReadVCBase2::screenSize()
{
    // Until the view is in a window its own bounds stand in, so callers get a size either way.
    if (kit::Window *window = view()->window()) return window->profile().size;
    return view()->bounds().size();
}

bool ReadVCBase2::isPad() const
{
    return ui::UiServices::current().device->isPad();
}

void ReadVCBase2::createToolbar()
{
    ReaderBarFactory *bars = ReaderServices::current().bars;
    // The header marks the bars as built, so a second call does nothing. Without a factory the
    // bars stay null, which the layout and slide code below allows for.
    if (m_toolBarHeader || !bars) return;
    const QString bookName = dicFatBook().value(QStringLiteral("bookName")).toString();
    m_toolBarLeft = bars->createLeftBar(this, bookName, sourceType());
    m_toolBarRight = bars->createRightBar(this, bookName, sourceType());
    m_toolBarHeader = bars->createHeader(this, sourceType());
    // Other source types leave the slider null, and the layout then counts its height as 0.
    if (sourceType() == QStringLiteral("text"))
        m_toolBarPageSlider = bars->createPageSliderBar(this);
    m_toolBarBottom = bars->createBottom(this);
    // Laid out hidden; the hideToolBar() of the appearance then finds them "shown" and
    // leaves them hidden.
    m_toolBarHidden = true;
    resetToolBarAfterRotateByScreenSize(screenSize());
    m_toolBarHidden = false;
}

void ReadVCBase2::hideToolBar()
{
    // Calling this with the bars already hidden changes nothing, so callers need not check first.
    if (!m_toolBarHidden) changeToolBar();
}

void ReadVCBase2::hideToolBarHeader()
{
    // A centre at or above the top edge means the header is already off the screen.
    // m_toolBarHidden is not touched here, so the next changeToolBar() still follows the state of
    // the bars as a whole.
    if (!m_toolBarHeader || m_toolBarHeader->center().y() <= 0) return;
    QPointer<kit::View> header = m_toolBarHeader;
    kit::animate(kBarAnimation, [header] {
        header->setCenter(QPointF(header->center().x(), -header->frame().height() / 2));
    });
}

void ReadVCBase2::changeToolBar()
{
    const bool showing = m_toolBarHidden;
    // The flag flips before anything else, because resetToolBarValues() and the completions below
    // read it as the new state.
    m_toolBarHidden = !m_toolBarHidden;
    // A mode's bar replaces the whole normal set. Read-aloud is tested first, so it wins if both
    // modes are on.
    if (m_speaking) {
        changeModeBar(m_toolBarSpeaker, showing, true);
        return;
    }
    if (m_autoReading) {
        changeModeBar(m_toolBarAutoRead, showing, false);
        return;
    }
    const std::vector<QPointer<kit::View>> bars{m_toolBarLeft, m_toolBarRight, m_toolBarHeader,
                                                m_toolBarBottom, m_toolBarPageSlider};
    ReaderServices &services = ReaderServices::current();
    if (showing) {
        resetToolBarValues();
        if (services.bars) services.bars->resetButtonSelected(false, m_toolBarBottom, 3);
        // The bars are unhidden before the slide starts, or nothing would be seen moving in.
        for (const QPointer<kit::View> &bar : bars)
            if (bar) bar->setHidden(false);
    }
    if (ui::AppHost *host = ui::UiServices::current().host) host->showAudioMiniBar(showing);
    const QSizeF size = screenSize();
    QPointer<ReadVCBase2> self(this);
    kit::animate(
        kBarAnimation,
        [self, showing, size] {
            if (self) self->placeNormalBars(showing, size);
        },
        [self, bars](bool) {
            // The flag is read again when the slide ends: if the bars were hidden and then called
            // back within the 0.3 s, it is false by now and they stay visible.
            if (!self || !self->m_toolBarHidden) return;
            for (const QPointer<kit::View> &bar : bars)
                if (bar) bar->setHidden(true);
        });
}

// Hidden places lie just past the edge a bar belongs to: a header 64 high has its centre at 32
// when shown and at -32 when hidden.
void ReadVCBase2::placeNormalBars(bool shown, const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    auto centreX = [](kit::View *bar, double x) { bar->setCenter(QPointF(x, bar->center().y())); };
    if (m_toolBarHeader) {
        const double bh = m_toolBarHeader->frame().height();
        m_toolBarHeader->setCenter(QPointF(w / 2, shown ? bh / 2 : -bh / 2));
    }
    if (m_toolBarBottom) {
        const double bh = m_toolBarBottom->frame().height();
        m_toolBarBottom->setCenter(QPointF(w / 2, shown ? h - bh / 2 : h + bh / 2));
    }
    // This must follow the bottom bar's placing, since it reads that bar's new frame. With h 800,
    // a bottom bar of 50 and a slider of 40, the bottom bar's top is 750 and the slider's centre
    // 730. Hidden, the slider shares the bottom bar's centre.
    if (m_toolBarPageSlider) {
        if (!m_toolBarBottom)
            centreX(m_toolBarPageSlider, w / 2);
        else if (shown)
            m_toolBarPageSlider->setCenter(QPointF(
                w / 2, m_toolBarBottom->frame().top() - m_toolBarPageSlider->frame().height() / 2));
        else
            m_toolBarPageSlider->setCenter(m_toolBarBottom->center());
    }
    // The side bars move only sideways; their height on the screen comes from
    // resetToolBarAfterRotateByScreenSize().
    if (m_toolBarLeft) {
        const double bw = m_toolBarLeft->frame().width();
        centreX(m_toolBarLeft, shown ? bw / 2 : -bw / 2);
    }
    if (m_toolBarRight) {
        const double bw = m_toolBarRight->frame().width();
        centreX(m_toolBarRight, shown ? w - bw / 2 : w + bw / 2);
    }
}

// The bar is passed by reference, so one made here is stored in the reader's own field and reused
// the next time.
void ReadVCBase2::changeModeBar(QPointer<kit::View> &bar, bool showing, bool speakerBar)
{
    ReaderServices &services = ReaderServices::current();
    if (showing && !bar) {
        if (speakerBar && services.makeSpeakBar)
            bar = services.makeSpeakBar(this);
        else if (!speakerBar && services.bars)
            bar = services.bars->createAutoReadBar(this);
        // A maker may already have added its bar to the view; the check avoids adding it twice.
        if (bar && bar->superview() != view()) view()->addSubview(bar);
    }
    if (!bar) return;
    if (showing && bar->hidden()) bar->setHidden(false);
    const QSizeF size = screenSize();
    QPointer<kit::View> target = bar;
    kit::animate(
        kBarAnimation,
        [target, showing, size] {
            if (!target) return;
            const double half = target->frame().height() / 2;
            target->setCenter(
                QPointF(size.width() / 2, showing ? size.height() - half : size.height() + half));
        },
        [self = QPointer<ReadVCBase2>(this), target, speakerBar](bool) {
            if (!self || !target) return;
            if (speakerBar && !self->m_speaking) {
                // Read-aloud ended meanwhile: its bar goes.
                target->removeFromSuperview();
                target->deleteLater();
                // deleteLater() leaves the object alive for now, so the field is cleared by hand;
                // otherwise the next showing would reuse a bar about to be deleted.
                self->m_toolBarSpeaker = nullptr;
            } else if (self->m_toolBarHidden) {
                target->setHidden(true);
            }
        });
}

// The size is a parameter because during a size change the window may still report the old one.
void ReadVCBase2::resetToolBarAfterRotateByScreenSize(const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    const bool hidden = m_toolBarHidden;
    double headerHeight = 44;
    // A phone lying sideways keeps the plain 44; a pad or an upright phone adds the top inset.
    if (!(w >= h && !isPad())) {
        const kit::Window *window = view()->window();
        double inset = window ? window->profile().safeArea.top : 0;
        // A desktop window has no status bar for the header to reach under.
        if (inset == 0 && !(window && !window->profile().statusBar)) {
            // With no inset known, a plain screen gives 44 + 20 = 64 and a notched one 44 + 44 =
            // 88.
            inset = ui::UiServices::current().device->isNotchScreen() ? 44 : 20;
        }
        headerHeight += inset;
    }
    if (m_toolBarHeader) {
        // The header may itself carry the tag, so only a different view found inside it adds the
        // 10.
        kit::View *tagged = m_toolBarHeader->viewWithTag(10);
        if (tagged && tagged != m_toolBarHeader) headerHeight += 10;
        m_toolBarHeader->setFrame(
            QRectF(0, hidden ? -headerHeight : 0, m_toolBarHeader->frame().width(), headerHeight));
    }
    if (m_toolBarBottom) {
        for (int i = 0; i < 4; ++i) {
            kit::View *button = m_toolBarBottom->viewWithTag(i + 1);
            // A slot whose own tag is missing takes the view tagged 6. Centres are at the middle
            // of four equal parts: for w 400 they are 50, 150, 250 and 350.
            if (!button || button == m_toolBarBottom) button = m_toolBarBottom->viewWithTag(6);
            if (button && button != m_toolBarBottom)
                button->setCenter(QPointF((i + 0.5) * w / 4, button->center().y()));
        }
    }
    if (m_toolBarLeft) {
        const QRectF f = m_toolBarLeft->frame();
        m_toolBarLeft->setFrame(
            QRectF(hidden ? -f.width() : 0, headerHeight + 10, f.width(), f.height()));
    }
    if (m_toolBarRight) {
        const QRectF f = m_toolBarRight->frame();
        const double bottom = m_toolBarBottom ? m_toolBarBottom->frame().height() : 0;
        const double slider = m_toolBarPageSlider ? m_toolBarPageSlider->frame().height() : 0;
        // The bar ends 10 above the slider and bottom bar: with h 800, heights 50 and 40 and a bar
        // of 100, its top is 800 - 50 - 40 - 10 - 100 = 600.
        m_toolBarRight->setFrame(QRectF(hidden ? w : w - f.width(),
                                        h - bottom - slider - 10 - f.height(), f.width(),
                                        f.height()));
    }
}
