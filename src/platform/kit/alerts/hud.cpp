/*
 * Shows a dark box with an indicator and two labels over a host view and hides it at once or after
 * a delay. show and both forms of hide share m_showing, m_appearing and one pending hide, which is
 * either a clock task or a request waiting for the fade-in to end; each new call drops the pending
 * one. A hide that goes through ends in done(), which removes the hud if asked and calls
 * completion. Setters that can change the size only ask for a layout, and layoutSubviews works out
 * the box from its contents.
 */
#include "platform/kit/alerts/hud.h"

#include "platform/foundation/clock.h"
#include "platform/kit/views/animation.h"

#include <QPainter>

#include <cmath>

namespace kit {

// The determinate ring or bar.
class Hud::Ring : public View
{
public:
    using View::View;
    // Taken as given and limited to 0 to 1 only when drawn.
    float progress = 0;
    bool bar = false;

protected:
    void draw(QPainter &p, const QRectF &r) override
    {
        if (bar) {
            p.setPen(QPen(Qt::white, 1.5));
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2, r.height() / 2);
            QRectF fill = r.adjusted(3, 3, -3, -3);
            // The fill shrinks from the right inside a border of 3: a bar 120 wide has 114 to
            // fill, and 57 of it at half.
            fill.setWidth(fill.width() * std::clamp(double(progress), 0.0, 1.0));
            p.setBrush(Qt::white);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(fill, fill.height() / 2, fill.height() / 2);
            return;
        }
        const QRectF c = r.adjusted(2, 2, -2, -2);
        p.setPen(QPen(QColor(255, 255, 255, 40), 3));
        p.drawEllipse(c);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negative span runs
        // clockwise from the top: a progress of 0.25 gives -1440 and ends at three o'clock.
        const int span = -int(360 * 16 * std::clamp(double(progress), 0.0, 1.0));
        p.drawArc(c, 90 * 16, span);
    }
};

// Starts hidden until show is called. Without a host it has an empty frame and no parent view.
// setMode comes last because it reaches into the spinner and the ring.
Hud::Hud(View *host) : View(host ? host->bounds() : QRectF())
{
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_bezel = new View(this);
    m_bezel->setBackgroundColor(QColor(0, 0, 0, 204));
    m_bezel->setCornerRadius(5);
    m_spinner = new ActivityIndicator(ActivityIndicator::Large, m_bezel);
    m_spinner->setColor(Qt::white);
    m_spinner->hidesWhenStopped = true;
    m_ring = new Ring(QRectF(0, 0, 37, 37), m_bezel);
    m_ring->setHidden(true);
    m_label = new Label(m_bezel);
    m_label->setFont(systemFont(16, true));
    m_label->setTextColor(Qt::white);
    m_label->setAlignment(Qt::AlignCenter);
    m_details = new Label(m_bezel);
    m_details->setFont(systemFont(12, true));
    m_details->setTextColor(Qt::white);
    m_details->setAlignment(Qt::AlignCenter);
    m_details->setNumberOfLines(0);
    setHidden(true);
    if (host) host->addSubview(this);
    setMode(Indeterminate);
}

Hud::~Hud()
{
    cancelDelay();
}

// With removeFromSuperViewOnHide set, done() has the hud deleted, so the pointer must not be used
// after the hiding.
Hud *Hud::showAdded(View *host, bool animated)
{
    auto *hud = new Hud(host);
    hud->show(animated);
    return hud;
}

// Drops both kinds of pending hide, the scheduled one and the one waiting for the fade-in; 0
// stands for no task.
void Hud::cancelDelay()
{
    if (m_delayTask) fnd::Clock::current().cancel(m_delayTask);
    m_delayTask = 0;
    m_hideWhenShown.reset();
}

void Hud::show(bool animated)
{
    cancelDelay();
    m_showing = true;
    setHidden(false);
    if (superview()) superview()->bringSubviewToFront(this);
    setNeedsLayout();
    // Laid out before the fade begins, so the box appears at its final size and place.
    layoutIfNeeded();
    if (animated) {
        setAlpha(0);
        m_appearing = true;
        QPointer<Hud> self(this);
        animate(
            0.3, [this] { setAlpha(1); },
            [self](bool) {
                if (!self) return;
                self->m_appearing = false;
                // Emptied before hide is called, since that call resets the same member through
                // cancelDelay. A plain hide during the fade-in has emptied it already, and then
                // nothing happens here.
                if (const auto asked = std::exchange(self->m_hideWhenShown, std::nullopt))
                    self->hide(asked->first, asked->second);
            });
    } else {
        m_appearing = false;
        setAlpha(1);
    }
}

// A hud that is not showing is left alone, so a second hide neither fades again nor calls
// completion again. m_showing falls before the fade starts, which lets done() notice a show that
// came in between.
void Hud::hide(bool animated)
{
    cancelDelay();
    if (!m_showing) return;
    m_showing = false;
    QPointer<Hud> self(this);
    if (animated) {
        animate(
            0.3, [this] { setAlpha(0); },
            [self](bool) {
                if (self) self->done();
            });
    } else {
        done();
    }
}

// The delay counts from the end of a running fade-in: show(true) followed at once by hide(true, 1)
// starts to fade after about 1.3 seconds, not 1. A later call replaces the delay of an earlier
// one.
void Hud::hide(bool animated, double afterDelay)
{
    cancelDelay();
    if (m_appearing && m_showing) {
        m_hideWhenShown = std::make_pair(animated, afterDelay);
        return;
    }
    QPointer<Hud> self(this);
    m_delayTask = fnd::Clock::current().schedule(afterDelay, [self, animated] {
        if (!self) return;
        // Cleared first, or cancelDelay inside hide would cancel the very task that is running.
        self->m_delayTask = 0;
        self->hide(animated);
    });
}

void Hud::done()
{
    if (m_showing) return; // shown again meanwhile
    setHidden(true);
    m_spinner->stopAnimating();
    // Moved to a local and called last, after the removal, so nothing here touches the hud once
    // the callback has run.
    auto after = std::move(completion);
    if (removeFromSuperViewOnHide) {
        removeFromSuperview();
        // Deferred, because done() can be running inside the hud's own animation callback.
        deleteLater();
    }
    if (after) after();
}

void Hud::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Indeterminate)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    m_ring->setHidden(mode != Determinate && mode != AnnularDeterminate &&
                      mode != DeterminateHorizontalBar);
    m_ring->bar = mode == DeterminateHorizontalBar;
    // layoutSubviews takes the ring's frame as its size, so the size has to change with the mode
    // before the next layout.
    m_ring->setSize(m_ring->bar ? QSizeF(120, 10) : QSizeF(37, 37));
    if (m_custom) m_custom->setHidden(mode != CustomView);
    setNeedsLayout();
}

void Hud::setLabelText(const QString &text)
{
    m_label->setText(text);
    setNeedsLayout();
}

void Hud::setDetailsText(const QString &text)
{
    m_details->setText(text);
    setNeedsLayout();
}

void Hud::setOffset(const QPointF &offset)
{
    m_offset = offset;
    setNeedsLayout();
}

void Hud::setMargin(double margin)
{
    m_margin = margin;
    setNeedsLayout();
}

void Hud::setMinSize(const QSizeF &size)
{
    m_minSize = size;
    setNeedsLayout();
}

// The hud owns the custom view: a different one, or null, deletes the old one at once, while
// passing the same view again keeps it.
void Hud::setCustomView(View *view)
{
    if (m_custom != view) delete m_custom.data();
    m_custom = view;
    if (view) {
        m_bezel->addSubview(view);
        view->setHidden(m_mode != CustomView);
    }
    setNeedsLayout();
}

void Hud::setProgress(float progress)
{
    m_progress = progress;
    m_ring->progress = progress;
    // Progress does not affect any size, so a repaint is enough.
    m_ring->update();
}

// Measures the indicator and both texts, sizes the box around them, then places them from the top
// down. An empty part takes neither height nor gap.
void Hud::layoutSubviews()
{
    const QRectF host = bounds();
    // Two margins inside the box and two outside it: a host 320 wide with a margin of 20 leaves
    // 240 for the text.
    const double maxWidth = host.width() - 4 * m_margin;
    View *indicator = nullptr;
    if (m_mode == Indeterminate)
        indicator = m_spinner;
    else if (m_mode == CustomView)
        indicator = m_custom;
    else if (m_mode != Text)
        indicator = m_ring;
    QSizeF ind = indicator ? indicator->frame().size() : QSizeF();
    if (m_mode == CustomView && m_custom) {
        // The image's own size counts, not the frame, which this method sets itself and which
        // would keep the size of an earlier image.
        if (auto *iv = dynamic_cast<ImageView *>(m_custom.data())) ind = iv->imageSize();
    }
    const QSizeF label =
        m_label->text().isEmpty() ? QSizeF() : m_label->sizeThatFits(QSizeF(maxWidth, 0));
    const QSizeF details =
        m_details->text().isEmpty() ? QSizeF() : m_details->sizeThatFits(QSizeF(maxWidth, 0));
    const double gap = 4;
    // Whole points and a little room: a label exactly as wide as its measured text may wrap
    // its last word once the frame is rounded to pixels ("404" alone on a line).
    double width = std::max({ind.width(), std::min(std::ceil(label.width()) + 2, maxWidth),
                             std::min(std::ceil(details.width()) + 2, maxWidth)});
    double height = ind.height() + label.height() + details.height();
    // Gaps stand only between parts that are there: a spinner of 37 and a label of 20 take 61 with
    // one gap, and 101 with margins of 20.
    const int parts = int(!ind.isEmpty()) + int(!label.isEmpty()) + int(!details.isEmpty());
    height += gap * std::max(0, parts - 1);
    width += 2 * m_margin;
    height += 2 * m_margin;
    width = std::max(width, m_minSize.width());
    height = std::max(height, m_minSize.height());
    QRectF bezel(0, 0, width, height);
    bezel.moveCenter(host.center() + m_offset);
    m_bezel->setFrame(bezel);
    // The minimum size can make the box taller than its contents, so they are centred in it: 61 in
    // a height of 200 starts at 69.5.
    double y = (height -
                (ind.height() + label.height() + details.height() + gap * std::max(0, parts - 1))) /
               2;
    if (indicator && !ind.isEmpty()) {
        indicator->setFrame(QRectF((width - ind.width()) / 2, y, ind.width(), ind.height()));
        y += ind.height() + gap;
    }
    m_label->setHidden(label.isEmpty());
    if (!label.isEmpty()) {
        m_label->setFrame(QRectF(m_margin, y, width - 2 * m_margin, label.height()));
        y += label.height() + gap;
    }
    m_details->setHidden(details.isEmpty());
    if (!details.isEmpty())
        m_details->setFrame(QRectF(m_margin, y, width - 2 * m_margin, details.height()));
}

} // namespace kit
