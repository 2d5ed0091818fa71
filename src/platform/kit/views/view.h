#pragma once
// A view: a QWidget whose frame is in points (one point is one logical pixel; the device
// scale applies when the window is drawn into an image). It offers what screens expect of
// the platform's views: bounds, autoresizing, tags, hidden, alpha, corner radius and border,
// background colour or pattern, z-order, a layout pass, custom drawing and snapshots.
// Qt always clips children to their parent, so clipsToBounds matters only for rounded
// corners; a transform applies to the view's own drawing, not to its subviews.

#include "platform/kit/views/layer.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <vector>

namespace kit {

class GestureRecognizer;
class Window;

enum Autoresizing {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
};

class View : public QWidget
{
public:
    explicit View(View *parent = nullptr);
    explicit View(const QRectF &frame, View *parent = nullptr);
    ~View() override;

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame);
    // The origin is where the view's own coordinates start: (0, 0) except in a scrolled
    // view, whose bounds origin is its content offset.
    QRectF bounds() const { return QRectF(m_boundsOrigin, m_frame.size()); }
    QPointF center() const { return m_frame.center(); }
    void setCenter(const QPointF &c);
    void setSize(const QSizeF &size) { setFrame(QRectF(m_frame.topLeft(), size)); }

    int autoresizingMask() const { return m_autoresizing; }
    void setAutoresizingMask(int mask) { m_autoresizing = mask; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The first view with the tag in the tree below (and including) this view.
    View *viewWithTag(int tag);

    bool hidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool clipsToBounds() const { return m_clips; }
    void setClipsToBounds(bool clips);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    void setBorder(double width, const QColor &color);
    double borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    // An invalid colour is clear.
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);
    void setBackgroundPattern(const QImage &pattern);
    QTransform transform() const { return m_transform; }
    void setTransform(const QTransform &t);
    bool userInteractionEnabled() const { return m_interaction; }
    void setUserInteractionEnabled(bool enabled);

    // Subviews in z-order, back to front.
    void addSubview(View *view);
    void insertSubview(View *view, int index);
    void removeFromSuperview();
    View *superview() const;
    std::vector<View *> subviews() const;
    void bringSubviewToFront(View *view);
    void sendSubviewToBack(View *view);
    bool isDescendantOf(const View *view) const;
    Window *window() const;

    QPointF convertPoint(const QPointF &p, const View *to) const;
    QRectF convertRect(const QRectF &r, const View *to) const;
    // Where a widget's top left lies in its parent widget's own pixels, as a real number.
    static QPointF widgetOrigin(const QWidget *w);

    // Layout pass: setNeedsLayout() coalesces into one layoutSubviews() on the event loop;
    // layoutIfNeeded() runs a pending one now.
    void setNeedsLayout();
    void layoutIfNeeded();
    void setNeedsDisplay() { update(); }

    // The view and its subviews as an image of the bounds at the given scale (0 = device).
    QImage snapshot(bool opaque = false, double scale = 0);

    Layer &layer() { return m_layer; }

    void addGestureRecognizer(GestureRecognizer *recognizer); // takes ownership
    void removeGestureRecognizer(GestureRecognizer *recognizer);
    const std::vector<std::unique_ptr<GestureRecognizer>> &gestureRecognizers() const
    {
        return m_gestures;
    }

    // A gesture won the touch: controls drop their tracking.
    virtual void touchesCancelled() {}
    // Controls keep single taps (and sliders drags) from recognizers of their ancestors.
    virtual bool keepsTouchFrom(const GestureRecognizer *) const { return false; }

protected:
    // Moves the subviews as one by the change of origin (a blit, whole pixels); the exact
    // origin stays a real number.
    void setBoundsOrigin(const QPointF &origin);
    virtual void layoutSubviews() {}
    // Custom drawing in the widget's own coordinates (origin at the top left), after the
    // background.
    virtual void draw(QPainter &, const QRectF &) {}

    // Whether draw() covers all of the widget with opaque pixels (a view without a background
    // of its own may still hide what lies behind it).
    virtual bool drawsOpaque() const { return false; }
    // A view whose background or drawing fills all of its widget with opaque pixels (and that
    // has no rounded corners, alpha, transform or layer animation) tells Qt so: the views
    // behind it then leave out the part it covers when they paint. Called on every change of
    // those; a view whose drawsOpaque() changes calls it too.
    void updateOpaque();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyGeometry(const QRectF &frame);
    void applyOpacity(double alpha);
    void resizeSubviews(const QSizeF &oldSize, const QSizeF &newSize);
    void updateMask();
    void startLayerTicks();

    QRectF m_frame;
    QRectF m_shownFrame;
    QPointF m_boundsOrigin;
    QPoint m_shownOrigin;
    int m_autoresizing = AutoresizingNone;
    int m_tag = 0;
    bool m_hidden = false;
    double m_alpha = 1;
    double m_shownAlpha = 1;
    bool m_clips = false;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    QColor m_borderColor = Qt::black;
    QColor m_background;
    bool m_opaqueBackground = false; // it fills the whole widget
    QImage m_pattern;
    QTransform m_transform;
    bool m_interaction = true;
    bool m_layoutPending = false;
    Layer m_layer;
    class QTimer *m_layerTicks = nullptr;
    std::vector<std::unique_ptr<GestureRecognizer>> m_gestures;
};

} // namespace kit
