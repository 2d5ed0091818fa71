/*
 * Builds a view on a QWidget by keeping the value last set apart from the value now on screen, as
 * with the frame and the alpha. A setter records its target, offers the change to
 * detail::animateChange as a step function, and applies it directly when that returns false.
 * Geometry ends in applyGeometry, where a new size goes on to the subviews' autoresizing, the mask
 * and a queued layout pass. Painting reads the stored state, so a change that affects what the
 * view covers refreshes the opaque flag through updateOpaque before the repaint.
 */
#include "platform/kit/views/view.h"

#include "platform/kit/views/animation.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/application/window.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

namespace kit {

namespace {

QRectF lerp(const QRectF &a, const QRectF &b, double t)
{
    // t is not clamped: a width going from 100 to 200 is 125 at 0.25, and a t above 1 runs past b.
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                  a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}

// Shares out a change of the superview's length among the flexible parts of one axis, in
// proportion to their current lengths (equally when they are all zero).
void flex(double delta, double &margin1, double &length, double &margin2, bool f1, bool fl, bool f2)
{
    const double total = (f1 ? margin1 : 0) + (fl ? length : 0) + (f2 ? margin2 : 0);
    const int parts = int(f1) + int(fl) + int(f2);
    // With nothing flexible the near margin and the length stay, and the far margin takes up the
    // whole change.
    if (parts == 0) return;
    // A delta of 30 over a flexible margin of 10 and a length of 20 gives them 10 and 20. When the
    // total is zero or negative, two flexible parts get 15 each.
    auto share = [&](double v) { return total > 0 ? delta * v / total : delta / parts; };
    const double d1 = f1 ? share(margin1) : 0;
    const double dl = fl ? share(length) : 0;
    const double d2 = f2 ? share(margin2) : 0;
    margin1 += d1;
    length += dl;
    margin2 += d2;
}

} // namespace

View::View(View *parent) : View(QRectF(), parent) {}

View::View(const QRectF &frame, View *parent) : QWidget(nullptr), m_frame(frame)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Runs when the layer changes. The opaque flag comes first, because a layer with animations
    // may no longer count as covering its widget.
    m_layer.changed = [this] {
        updateOpaque();
        update();
        startLayerTicks();
    };
    // The shown frame is still empty here, so a frame with a size counts as a resize and queues a
    // layout. That pass runs from the event loop, after the constructors of derived classes have
    // finished.
    applyGeometry(frame);
    if (parent) parent->addSubview(this);
}

View::~View()
{
    // Animation steps capture this, so they must not outlive the view.
    detail::cancelAnimations(this);
}

void View::setFrame(const QRectF &frame)
{
    // Starting from the shown frame lets a change made during a running animation continue from
    // where the view is seen, while frame() already reports the new target.
    const QRectF from = m_shownFrame;
    m_frame = frame;
    if (detail::animateChange(
            this, "frame", [this, from, frame](double t) { applyGeometry(lerp(from, frame, t)); }))
        return;
    applyGeometry(frame);
}

void View::setCenter(const QPointF &c)
{
    QRectF f = m_frame;
    f.moveCenter(c);
    setFrame(f);
}

void View::applyGeometry(const QRectF &frame)
{
    const QSizeF oldSize = m_shownFrame.size();
    // Recorded before the widget is touched, so that resizeEvent finds the size it expects and
    // does not take this resize for one from outside.
    m_shownFrame = frame;
    const View *sv = superview();
    // Subviews sit in the superview's scrolled content: a frame at y 300 under a shown origin of
    // 120 puts the widget at y 180.
    if (sv)
        setGeometry(pixelRect(frame).translated(-sv->m_shownOrigin));
    else if (isWindow())
        // A top-level window's place on the desktop is the window manager's and the person's
        // (Window places it itself): a position set here would ask for it.
        resize(pixelRect(frame).size());
    else
        setGeometry(pixelRect(frame));
    // Has to follow the geometry call, since it compares the widget's rect() with the shown frame.
    updateOpaque();
    if (oldSize != frame.size()) {
        resizeSubviews(oldSize, frame.size());
        updateMask();
        setNeedsLayout();
    }
}

void View::setBoundsOrigin(const QPointF &origin)
{
    m_boundsOrigin = origin;
    const QPoint shown(qRound(origin.x()), qRound(origin.y()));
    // The difference of two rounded origins, so rounding errors do not add up over many small
    // scrolls. Going from 0 to 10.4 moves the content by -10; going on to 10.3 moves nothing, yet
    // the exact origin is kept for conversions.
    const QPoint delta = m_shownOrigin - shown;
    m_shownOrigin = shown;
    if (delta.isNull()) return;
    if (isVisible()) {
        scroll(delta.x(), delta.y());
        return;
    }
    // QWidget::scroll does nothing for a hidden widget: a view scrolled before it is shown
    // (a content inset applied at load) moves its subviews itself.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) child->move(child->pos() + delta);
    }
}

void View::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Someone outside the kit resized the widget (a top-level window): follow it.
    if (event->size() != pixelRect(m_shownFrame).size()) {
        // Only the size is taken over, and it is applied without setFrame so that no animation
        // starts.
        m_frame.setSize(event->size());
        applyGeometry(m_frame);
    }
}

void View::resizeSubviews(const QSizeF &oldSize, const QSizeF &newSize)
{
    const double dw = newSize.width() - oldSize.width();
    const double dh = newSize.height() - oldSize.height();
    for (View *v : subviews()) {
        const int m = v->m_autoresizing;
        if (m == AutoresizingNone) continue;
        QRectF f = v->m_frame;
        // The right margin is measured against the old width. In a superview growing from 320 to
        // 480, a subview at x 10 and 300 wide with only its width flexible becomes 460 wide and
        // keeps its right margin of 10.
        double left = f.x(), width = f.width(), right = oldSize.width() - f.right();
        double top = f.y(), height = f.height(), bottom = oldSize.height() - f.bottom();
        flex(dw, left, width, right, m & FlexibleLeftMargin, m & FlexibleWidth,
             m & FlexibleRightMargin);
        flex(dh, top, height, bottom, m & FlexibleTopMargin, m & FlexibleHeight,
             m & FlexibleBottomMargin);
        v->setFrame(QRectF(left, top, std::max(0.0, width), std::max(0.0, height)));
    }
}

View *View::viewWithTag(int tag)
{
    // Depth first, the view itself before its subviews. Tags start at 0, so a search for 0 returns
    // this view unless it was given another tag.
    if (m_tag == tag) return this;
    for (View *v : subviews()) {
        if (View *found = v->viewWithTag(tag)) return found;
    }
    return nullptr;
}

void View::setHidden(bool hidden)
{
    m_hidden = hidden;
    // Without a parent the widget would open as a window of its own, so the flag is only stored;
    // insertSubview applies it later.
    if (parentWidget()) QWidget::setVisible(!hidden);
}

void View::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    const double from = m_alpha;
    m_alpha = alpha;
    if (detail::animateChange(this, "alpha", [this, from, alpha](double t) {
            applyOpacity(from + (alpha - from) * t);
        }))
        return;
    applyOpacity(alpha);
}

void View::applyOpacity(double alpha)
{
    m_shownAlpha = alpha;
    updateOpaque();
    // A view without subviews paints its own alpha; only a subtree needs an effect layer.
    const bool leaf = subviews().empty();
    if (alpha >= 0.999 || leaf) {
        // Qt deletes the old effect here. paintEvent applies the alpha itself only when no effect
        // is set, so a leaf must not keep one.
        setGraphicsEffect(nullptr);
        if (leaf) update();
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha);
    }
    // Nearly transparent views take no touches, as on the platform.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_interaction || alpha < 0.01);
}

void View::setUserInteractionEnabled(bool enabled)
{
    m_interaction = enabled;
    // Repeats the alpha test of applyOpacity, so enabling touches on a nearly clear view does not
    // make it catch them.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled || m_alpha < 0.01);
}

void View::setClipsToBounds(bool clips)
{
    m_clips = clips;
    updateMask();
}

void View::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    updateOpaque();
    updateMask();
    update();
}

void View::setBorder(double width, const QColor &color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void View::setBackgroundColor(const QColor &color)
{
    m_background = color;
    updateOpaque();
    update();
}

void View::setBackgroundPattern(const QImage &pattern)
{
    m_pattern = pattern;
    update();
}

void View::setTransform(const QTransform &t)
{
    const QTransform from = m_transform;
    // There is no separate shown transform: animation steps overwrite this member, so transform()
    // returns values in between while one runs.
    m_transform = t;
    updateOpaque();
    auto mix = [from, t](double k) {
        return QTransform(
            from.m11() + (t.m11() - from.m11()) * k, from.m12() + (t.m12() - from.m12()) * k,
            from.m21() + (t.m21() - from.m21()) * k, from.m22() + (t.m22() - from.m22()) * k,
            from.dx() + (t.dx() - from.dx()) * k, from.dy() + (t.dy() - from.dy()) * k);
    };
    if (detail::animateChange(this, "transform", [this, mix](double k) {
            m_transform = mix(k);
            updateOpaque();
            update();
        }))
        return;
    update();
}

void View::updateOpaque()
{
    // Rounded corners, alpha and transforms can leave pixels of the widget uncovered, and a layer
    // animation may turn the drawing at the next tick.
    const bool plain = m_cornerRadius <= 0 && m_shownAlpha >= 0.999 && m_transform.isIdentity() &&
                       !m_layer.hasAnimations();
    // The frame is in real numbers and the widget in whole pixels: a frame 100.4 wide does not
    // contain a widget 101 wide, whose last column would be only partly covered.
    m_opaqueBackground = plain && m_background.isValid() && m_background.alpha() == 255 &&
                         QRectF(QPointF(), m_shownFrame.size()).contains(QRectF(rect()));
    const bool opaque = m_opaqueBackground || (plain && drawsOpaque());
    if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void View::updateMask()
{
    if (m_clips && m_cornerRadius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        // Cuts the subviews to the rounded corners too, which a clip in paintEvent could not do.
        // It is built from rect(), so applyGeometry rebuilds it on each change of size.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void View::addSubview(View *view)
{
    insertSubview(view, -1);
}

void View::insertSubview(View *view, int index)
{
    if (!view || view == this) return;
    if (view->parentWidget() != this) {
        // Has to be read before setParent adds the new view to the list.
        const bool wasLeaf = subviews().empty();
        view->setParent(this);
        // The same frame lands elsewhere under the new superview's scroll origin.
        view->applyGeometry(view->m_shownFrame);
        if (wasLeaf && m_shownAlpha < 0.999)
            applyOpacity(m_shownAlpha); // its alpha now covers a subtree
    }
    // The list already includes the new view. Inserting C at 1 into A, B gives A, B, C here, and
    // stacking C under B makes it A, C, B.
    const auto subs = subviews();
    if (index < 0 || index >= int(subs.size()))
        view->raise();
    else if (subs[size_t(index)] != view)
        view->stackUnder(subs[size_t(index)]);
    // setParent hides a widget, so it has to be shown again here unless it was set hidden.
    view->QWidget::setVisible(!view->m_hidden);
    setNeedsLayout();
}

void View::removeFromSuperview()
{
    if (!parentWidget()) return;
    // Asked while the parent is still set, since superview() reads it.
    if (auto *sv = superview()) sv->setNeedsLayout();
    hide();
    // The view now has no owner: the caller adds it elsewhere or deletes it. m_hidden is
    // untouched, so adding it again restores its visibility.
    setParent(nullptr);
}

View *View::superview() const
{
    return dynamic_cast<View *>(parentWidget());
}

std::vector<View *> View::subviews() const
{
    std::vector<View *> out;
    // Qt keeps children() in stacking order and raise() and lower() reorder it, which gives back
    // to front. The result is a copy, so restacking during a loop over it is harmless, but
    // deleting a view leaves its pointer there.
    for (QObject *o : children()) {
        if (auto *v = dynamic_cast<View *>(o); v && v->isWidgetType() && !v->isWindow())
            out.push_back(v);
    }
    return out;
}

void View::bringSubviewToFront(View *view)
{
    if (view && view->parentWidget() == this) view->raise();
}

void View::sendSubviewToBack(View *view)
{
    if (view && view->parentWidget() == this) view->lower();
}

bool View::isDescendantOf(const View *view) const
{
    for (const QWidget *w = this; w; w = w->parentWidget()) {
        if (w == view) return true;
    }
    return false;
}

Window *View::window() const
{
    // Starts at the view itself and returns null while no Window is among its ancestors.
    for (QWidget *w = const_cast<View *>(this); w; w = w->parentWidget()) {
        if (auto *win = dynamic_cast<Window *>(w)) return win;
    }
    return nullptr;
}

namespace {
// Where a widget's own (0, 0) lies in the top-level widget, exactly: kit views add their
// real-number frames and their superviews' bounds origins; other widgets their position.
QPointF originInTop(const QWidget *w, const QWidget *top)
{
    QPointF at;
    for (; w && w != top; w = w->parentWidget())
        at += View::widgetOrigin(w);
    return at;
}
} // namespace

QPointF View::widgetOrigin(const QWidget *w)
{
    const auto *v = dynamic_cast<const View *>(w);
    const View *sv = v ? v->superview() : nullptr;
    if (!sv) return QPointF(w->pos());
    // With a frame at x 10.3 and a superview origin of 4.5 this gives 5.8, where the widget's own
    // position would be a whole number.
    return v->m_shownFrame.topLeft() - sv->m_boundsOrigin;
}

QPointF View::convertPoint(const QPointF &p, const View *to) const
{
    QWidget *top = const_cast<View *>(this)->QWidget::window();
    // Subtracting the own bounds origin turns content coordinates into widget coordinates. In a
    // view scrolled by 100 and lying at y 20 in the top-level widget, y 150 becomes 70; a null
    // target gets that result.
    const QPointF inTop = p - m_boundsOrigin + originInTop(this, top);
    if (!to || to == top) return inTop;
    return inTop - originInTop(to, top) + to->m_boundsOrigin;
}

QRectF View::convertRect(const QRectF &r, const View *to) const
{
    // The size carries over, since transforms affect only a view's drawing and not its
    // coordinates.
    return QRectF(convertPoint(r.topLeft(), to), r.size());
}

void View::setNeedsLayout()
{
    if (m_layoutPending) return;
    m_layoutPending = true;
    // The view is the context object, so Qt drops the queued call if the view is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { layoutIfNeeded(); }, Qt::QueuedConnection);
}

void View::layoutIfNeeded()
{
    if (m_layoutPending) {
        // Cleared before the call, so a request made inside layoutSubviews queues another pass and
        // is not lost.
        m_layoutPending = false;
        layoutSubviews();
    }
    // Subviews come after their superview, whose layout may just have resized them and marked them
    // for one.
    for (View *v : subviews())
        v->layoutIfNeeded();
}

QImage View::snapshot(bool opaque, double scale)
{
    if (scale <= 0) scale = DeviceProfile::current().scale;
    layoutIfNeeded();
    const QSize px = (m_frame.size() * scale).toSize();
    // An image without pixels would be null and could not be painted on, so an empty view gives
    // one pixel.
    QImage img(px.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // Lets the painter keep working in points: 320 by 480 points at scale 2 fill 640 by 960
    // pixels.
    img.setDevicePixelRatio(scale);
    img.fill(opaque ? Qt::white : Qt::transparent);
    render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    if (opaque) img = img.convertToFormat(QImage::Format_RGB32);
    return img;
}

void View::addGestureRecognizer(GestureRecognizer *recognizer)
{
    if (!recognizer) return;
    if (View *old = recognizer->view(); old && old != this)
        old->removeGestureRecognizer(recognizer); // deletes: a recognizer belongs to one view
    recognizer->m_view = this;
    m_gestures.emplace_back(recognizer);
}

void View::removeGestureRecognizer(GestureRecognizer *recognizer)
{
    // Erasing the entry destroys the recognizer, so the caller's pointer is invalid afterwards.
    // One that is not in the list is left alone.
    std::erase_if(m_gestures, [recognizer](const auto &g) { return g.get() == recognizer; });
}

void View::startLayerTicks()
{
    if (!m_layerTicks) {
        m_layerTicks = new QTimer(this);
        m_layerTicks->setInterval(33);
        connect(m_layerTicks, &QTimer::timeout, this, [this] {
            // The timer stops itself at the first tick without animations, and the layer's changed
            // callback starts it again. At speed 0 it keeps ticking but repaints nothing.
            if (!m_layer.hasAnimations())
                m_layerTicks->stop();
            else if (m_layer.speed != 0)
                update();
        });
    }
    if (m_layer.hasAnimations() && !m_layerTicks->isActive()) m_layerTicks->start();
}

void View::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // With an effect set, Qt applies the alpha to the whole subtree, and doing it here too would
    // count it twice.
    if (m_shownAlpha < 0.999 && !graphicsEffect()) p.setOpacity(m_shownAlpha);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(QPointF(0, 0), m_frame.size());
    QTransform t = m_transform;
    if (auto angle = m_layer.presentationValue(QStringLiteral("transform.rotation.z"), 0))
        t = QTransform().rotateRadians(*angle) * t;
    if (!t.isIdentity()) {
        const QPointF c = r.center();
        // Reads left to right: centre to the origin, transform, and back. A view of 100 by 40 thus
        // turns about (50, 20).
        p.setTransform(QTransform::fromTranslate(-c.x(), -c.y()) * t *
                       QTransform::fromTranslate(c.x(), c.y()));
    }
    QPainterPath shape;
    shape.addRoundedRect(r, m_cornerRadius, m_cornerRadius);
    if (m_opaqueBackground) {
        // Every pixel of the widget, edges included: Qt paints nothing behind it.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(rect(), m_background);
        p.setRenderHint(QPainter::Antialiasing);
    } else if (m_background.isValid() && m_background.alpha() > 0) {
        p.fillPath(shape, m_background);
    }
    if (!m_pattern.isNull()) p.fillPath(shape, QBrush(m_pattern));
    if (m_clips || m_cornerRadius > 0) {
        // The clip is undone before the border is drawn, so it does not cut the stroke's outer
        // edge.
        p.save();
        p.setClipPath(shape);
        draw(p, r);
        p.restore();
    } else {
        draw(p, r);
    }
    if (m_borderWidth > 0) {
        // A pen straddles its path, so the path moves in by half the width: a border of 4 runs
        // along 2 and covers 0 to 4, and a corner radius of 10 becomes 8 on that line.
        const double h = m_borderWidth / 2;
        p.setPen(QPen(m_borderColor, m_borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(h, h, -h, -h), std::max(0.0, m_cornerRadius - h),
                          std::max(0.0, m_cornerRadius - h));
    }
}

} // namespace kit
