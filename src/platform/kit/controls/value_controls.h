/*
 * Declares four controls that each keep their value in a private member and take their look and
 * limits from public fields. The setters bring the value into range and repaint, while the
 * tracking overrides do the same for touches and also report the change. Writing a public field
 * does neither: a new limit or colour shows at the next repaint, and the stored value is not
 * clamped again until it is next set.
 */
#pragma once
// Controls that hold a value: switch, slider (value change while dragging and the end of the
// touch as touch-up), segmented control and stepper.

#include "platform/kit/controls/controls.h"

#include <QStringList>

namespace kit {

class Switch : public Control
{
public:
    explicit Switch(View *parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    QColor onTintColor = QColor(52, 199, 89);

protected:
    void endTracking(const QPointF &, bool inside) override;
    void draw(QPainter &p, const QRectF &rect) override;

private:
    bool m_on = false;
};

class Slider : public Control
{
public:
    explicit Slider(View *parent = nullptr);
    float value() const { return m_value; }
    void setValue(float value);
    // Set the limits before the value, because setValue() clamps to the limits of that moment:
    // with the default maximum of 1, a value of 5 is stored as 1.
    float minimumValue = 0;
    float maximumValue = 1;
    // Value changes are sent while dragging (true) or only when the touch ends.
    bool continuous = true;
    QColor minimumTrackTintColor = QColor(0, 122, 255);
    QColor maximumTrackTintColor = QColor(200, 200, 200);
    bool keepsTouchFrom(const GestureRecognizer *g) const override;

protected:
    void beginTracking(const QPointF &p) override;
    void continueTracking(const QPointF &p) override;
    void endTracking(const QPointF &p, bool inside) override;
    void draw(QPainter &p, const QRectF &rect) override;

private:
    float valueAt(double x) const;
    float m_value = 0;
};

class SegmentedControl : public Control
{
public:
    explicit SegmentedControl(const QStringList &items = {}, View *parent = nullptr);
    int numberOfSegments() const { return int(m_items.size()); }
    // QStringList::value() returns an empty string for an index out of range.
    QString titleForSegment(int i) const { return m_items.value(i); }
    void setItems(const QStringList &items);
    // -1: none selected.
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);
    QColor tintColor = QColor(0, 122, 255);
    // The chosen segment's plate and the titles' colours.
    QColor selectedSegmentTintColor = Qt::white;
    QColor titleColor = Qt::black;
    QColor selectedTitleColor = Qt::black;

protected:
    void endTracking(const QPointF &p, bool inside) override;
    void draw(QPainter &p, const QRectF &rect) override;

private:
    QStringList m_items;
    // Either -1 or a valid index into m_items; each method that changes one of the two keeps this
    // true.
    int m_selected = -1;
};

class Stepper : public Control
{
public:
    explicit Stepper(View *parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    // The minimum must not exceed the maximum, as std::clamp requires.
    double minimumValue = 0;
    double maximumValue = 100;
    double stepValue = 1;
    bool wraps = false;

protected:
    void endTracking(const QPointF &p, bool inside) override;
    void draw(QPainter &p, const QRectF &rect) override;

private:
    double m_value = 0;
};

} // namespace kit
