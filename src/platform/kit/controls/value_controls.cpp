/*
 * Turns touches into values and paints the result with QPainter. The tracking methods map the
 * touch position to a new state, store it, ask for a repaint and send ValueChanged; draw() later
 * paints from the stored state. The public setters store and repaint but send no action, so
 * setting a value from code does not come back to its own listeners. Slider shares one 14-point
 * end margin between its hit mapping and its drawing, and the two must change together.
 */
#include "platform/kit/controls/value_controls.h"

#include "platform/kit/controls/gesture.h"

#include <QPainter>

namespace kit {

// ---- Switch

Switch::Switch(View *parent) : Control(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSize(QSizeF(51, 31));
}

void Switch::setOn(bool on)
{
    m_on = on;
    update();
}

// A touch that ends outside the switch leaves the state as it was and sends nothing.
void Switch::endTracking(const QPointF &, bool inside)
{
    if (!inside) return;
    setOn(!m_on);
    sendActions(ValueChanged);
}

void Switch::draw(QPainter &p, const QRectF &r)
{
    const double h = r.height();
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? onTintColor : QColor(233, 233, 234));
    p.drawRoundedRect(r, h / 2, h / 2);
    p.setBrush(Qt::white);
    // The knob keeps a gap of 2 on each side. At the default 51 by 31 it is 27 across, with its
    // left edge at 2 when off and at 51 - 27 - 2 = 22 when on.
    const double d = h - 4;
    p.drawEllipse(QRectF(m_on ? r.width() - d - 2 : 2, 2, d, d));
}

// ---- Slider

Slider::Slider(View *parent) : Control(parent)
{
    setSize(QSizeF(200, 31));
}

void Slider::setValue(float value)
{
    // std::clamp needs ordered bounds, so a maximum below the minimum is raised to it: a range of
    // 5 to 3 gives 5 for any number.
    m_value = std::clamp(value, minimumValue, std::max(minimumValue, maximumValue));
    update();
}

float Slider::valueAt(double x) const
{
    // The track runs from 14 to width - 14. At width 200 it is 172 long, so x = 100 gives (100 -
    // 14) / 172 = 0.5. The floor of 1 avoids dividing by zero when the control is 28 wide or less.
    const double w = std::max(1.0, frame().width() - 28);
    const double t = std::clamp((x - 14) / w, 0.0, 1.0);
    return float(minimumValue + (maximumValue - minimumValue) * t);
}

bool Slider::keepsTouchFrom(const GestureRecognizer *g) const
{
    // A pan recogniser gets true whatever Control answers, since dragging the thumb is itself a
    // pan.
    return Control::keepsTouchFrom(g) || dynamic_cast<const PanGestureRecognizer *>(g);
}

void Slider::beginTracking(const QPointF &p)
{
    // The thumb jumps to the touch at once; it does not have to be grabbed first.
    setValue(valueAt(p.x()));
    if (continuous) sendActions(ValueChanged);
}

void Slider::continueTracking(const QPointF &p)
{
    setValue(valueAt(p.x()));
    if (continuous) sendActions(ValueChanged);
}

void Slider::endTracking(const QPointF &p, bool)
{
    // Where the touch ends does not matter, because a drag may well leave the control. With
    // continuous off this is the one ValueChanged of the touch.
    setValue(valueAt(p.x()));
    if (!continuous) sendActions(ValueChanged);
}

void Slider::draw(QPainter &p, const QRectF &r)
{
    const double range = maximumValue - minimumValue;
    // An empty range would divide by zero, so the thumb then rests at the left end.
    const double t = range > 0 ? (m_value - minimumValue) / range : 0;
    const double x0 = 14, x1 = r.width() - 14, cy = r.height() / 2;
    const double x = x0 + (x1 - x0) * t;
    p.setPen(QPen(minimumTrackTintColor, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x0, cy), QPointF(x, cy));
    p.setPen(QPen(maximumTrackTintColor, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x, cy), QPointF(x1, cy));
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x, cy), 13, 13);
}

// ---- SegmentedControl

SegmentedControl::SegmentedControl(const QStringList &items, View *parent)
    : Control(parent), m_items(items)
{
    setCursor(Qt::PointingHandCursor);
    setSize(QSizeF(std::max(60.0, 60.0 * items.size()), 32));
}

void SegmentedControl::setItems(const QStringList &items)
{
    m_items = items;
    // The index is kept, not the title: with segment 3 chosen, going from four items to three
    // clears the selection.
    if (m_selected >= items.size()) m_selected = -1;
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    m_selected = index >= 0 && index < m_items.size() ? index : -1;
    update();
}

void SegmentedControl::endTracking(const QPointF &p, bool inside)
{
    if (!inside || m_items.isEmpty()) return;
    // With three segments over 180, x = 130 gives 130 / 60 = 2 after truncation. A touch at x =
    // 180 would give 3, which the clamp brings back to 2. The check for an empty list above also
    // keeps this from dividing by zero.
    const int i =
        std::clamp(int(p.x() / (frame().width() / m_items.size())), 0, int(m_items.size()) - 1);
    if (i == m_selected) return;
    m_selected = i;
    update();
    sendActions(ValueChanged);
}

void SegmentedControl::draw(QPainter &p, const QRectF &r)
{
    if (m_items.isEmpty()) return;
    const double w = r.width() / m_items.size();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(118, 118, 128, 30));
    p.drawRoundedRect(r, 8, 8);
    p.setFont(systemFont(13, true));
    for (int i = 0; i < m_items.size(); ++i) {
        const QRectF seg(w * i, 0, w, r.height());
        if (i == m_selected) {
            // The title of the previous segment left its colour in the pen, which would otherwise
            // outline the plate.
            p.setPen(Qt::NoPen);
            p.setBrush(selectedSegmentTintColor);
            p.drawRoundedRect(seg.adjusted(2, 2, -2, -2), 7, 7);
        }
        p.setPen(i == m_selected ? selectedTitleColor : titleColor);
        p.drawText(seg, Qt::AlignCenter, m_items[i]);
    }
}

// ---- Stepper

Stepper::Stepper(View *parent) : Control(parent)
{
    setSize(QSizeF(94, 32));
}

void Stepper::setValue(double value)
{
    m_value = std::clamp(value, minimumValue, maximumValue);
    update();
}

void Stepper::endTracking(const QPointF &p, bool inside)
{
    if (!inside) return;
    double next = m_value + (p.x() < frame().width() / 2 ? -stepValue : stepValue);
    // Wrapping goes to the opposite limit and drops the excess: from 9 with a step of 3 and a
    // range of 0 to 10, plus gives 12 and so 0, not 1 or 2.
    if (wraps && next > maximumValue)
        next = minimumValue;
    else if (wraps && next < minimumValue)
        next = maximumValue;
    next = std::clamp(next, minimumValue, maximumValue);
    // At a limit without wrapping the clamp gives the old value back, and no action is sent.
    if (next == m_value) return;
    m_value = next;
    update();
    sendActions(ValueChanged);
}

void Stepper::draw(QPainter &p, const QRectF &r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(118, 118, 128, 30));
    p.drawRoundedRect(r, 8, 8);
    p.setPen(QPen(Qt::black, 1.5));
    const double cy = r.height() / 2, q = r.width() / 4;
    p.drawLine(QPointF(q - 6, cy), QPointF(q + 6, cy));
    p.drawLine(QPointF(3 * q - 6, cy), QPointF(3 * q + 6, cy));
    p.drawLine(QPointF(3 * q, cy - 6), QPointF(3 * q, cy + 6));
    p.drawLine(QPointF(r.width() / 2, 8), QPointF(r.width() / 2, r.height() - 8));
}

} // namespace kit
