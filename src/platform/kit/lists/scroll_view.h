#pragma once
// A scroll view in the platform's manner: content size, offset and inset; drags with a
// velocity history, deceleration and rubber-band bounce, paging, zoom (pinch and ctrl+wheel),
// smooth mouse-wheel steps and direct touchpad scrolling, scroll indicators, keyboard
// avoidance and the delegate calls screens use. Subviews are placed in content coordinates;
// the offset is the view's bounds origin, a real number (the content moves as one, by a
// blit, so a fraction of a point never makes rows jitter against each other). Every motion
// runs on the current FrameClock.

#include "platform/kit/views/geometry.h"
#include "platform/kit/views/view.h"

#include <QPointF>
#include <QSizeF>

#include <deque>
#include <memory>
#include <vector>

namespace kit {

class DisplayLink;
class PanGestureRecognizer;
class RefreshAutoFooter;
class RefreshHeader;
class ScrollView;

class ScrollViewDelegate
{
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView *) {}
    virtual void scrollViewWillBeginDragging(ScrollView *) {}
    // velocity in points a millisecond (positive: the offset grows); the delegate may move the
    // target where the scrolling should come to rest.
    virtual void scrollViewWillEndDragging(ScrollView *, QPointF /*velocity*/,
                                           QPointF * /*targetContentOffset*/)
    {
    }
    virtual void scrollViewDidEndDragging(ScrollView *, bool /*decelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView *) {}
    virtual void scrollViewDidEndDecelerating(ScrollView *) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView *) {}
    virtual View *viewForZoomingInScrollView(ScrollView *) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView *) {}
    virtual void scrollViewDidEndZooming(ScrollView *, View *, double /*scale*/) {}
};

// Parts attached to a scroll view (refresh header and footer) watch it through this.
class ScrollObserver
{
public:
    virtual ~ScrollObserver() = default;
    virtual void scrollViewOffsetChanged(ScrollView *) {}
    virtual void scrollViewContentSizeChanged(ScrollView *) {}
    virtual void scrollViewDraggingChanged(ScrollView *, bool /*dragging*/) {}
};

class ScrollView : public View
{
public:
    static constexpr double kDecelerationNormal = 0.998; // velocity kept per millisecond
    static constexpr double kDecelerationFast = 0.99;

    explicit ScrollView(const QRectF &frame = QRectF(), View *parent = nullptr);
    ~ScrollView() override;

    // Not owned; the delegate clears itself before it goes away.
    ScrollViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate *delegate) { m_delegate = delegate; }

    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size);
    QPointF contentOffset() const { return bounds().topLeft(); }
    // Animated: eases to the offset on the frame clock and ends with
    // scrollViewDidEndScrollingAnimation (at once when animations are off).
    void setContentOffset(const QPointF &offset, bool animated = false);
    EdgeInsets contentInset() const { return m_inset; }
    void setContentInset(const EdgeInsets &inset);
    // The content inset plus the part the keyboard covers.
    EdgeInsets adjustedContentInset() const;
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;
    // Makes a rectangle of the content visible with the least scrolling.
    void scrollRectToVisible(const QRectF &rect, bool animated);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool paging) { m_paging = paging; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_bounceV; }
    void setAlwaysBounceVertical(bool b) { m_bounceV = b; }
    bool alwaysBounceHorizontal() const { return m_bounceH; }
    void setAlwaysBounceHorizontal(bool b) { m_bounceH = b; }
    bool showsVerticalScrollIndicator() const { return m_showsV; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsV = shows; }
    bool showsHorizontalScrollIndicator() const { return m_showsH; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsH = shows; }
    double decelerationRate() const { return m_rate; }
    void setDecelerationRate(double rate) { m_rate = rate; }

    double zoomScale() const { return m_zoom; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(double s) { m_minZoom = s; }
    double maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(double s) { m_maxZoom = s; }
    // Zooms by a factor keeping the content point under anchor (in this view's bounds) still.
    void zoomBy(double factor, const QPointF &anchor);

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_motion == Motion::Decelerate; }
    // Moving on its own: decelerating, bouncing back, animating or smoothing a wheel step.
    bool isMoving() const { return m_motion != Motion::None; }
    PanGestureRecognizer *panGestureRecognizer() const { return m_pan; }

    // Pull-to-refresh parts (refresh_control.h); the scroll view owns them, setting another
    // (or nullptr) deletes the old one.
    RefreshHeader *refreshHeader() const { return m_refreshHeader; }
    void setRefreshHeader(RefreshHeader *header);
    RefreshAutoFooter *refreshFooter() const { return m_refreshFooter; }
    void setRefreshFooter(RefreshAutoFooter *footer);

    void addObserver(ScrollObserver *observer);
    void removeObserver(ScrollObserver *observer);

    // Used by the pan recognizer: a touch went down (it stops a running deceleration).
    void touchDown();
    // ... and lifted.
    void touchUp();
    // Whether the latest touch stopped content that was moving (such a tap selects nothing).
    bool touchStoppedMotion() const { return m_stoppedMotion; }
    bool mayBeginPan(const QPointF &delta, const QPointF &startInContent) const;

protected:
    // Called after every change of the offset, before the delegate hears of it: tables and
    // collections place their cells here.
    virtual void contentOffsetChanged() {}
    // A drag starting here belongs to the content (a reorder grip), not to scrolling.
    virtual bool touchKeepsContentStill(const QPointF &) const { return false; }
    void layoutSubviews() override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class Motion { None, Decelerate, Animate, Wheel };
    struct Sample
    {
        double time;
        QPointF position;
    };

    void applyOffset(const QPointF &offset);
    QPointF clampOffset(const QPointF &offset) const;
    bool canScrollVertically() const;
    bool canScrollHorizontally() const;
    void onPan();
    void beginDrag();
    void dragTo(const QPointF &translation);
    void endDrag();
    QPointF releaseVelocity() const;
    QPointF pagingTarget(const QPointF &velocity) const;
    void startMotion(Motion motion);
    void stopMotion();
    void onFrame(double time);
    bool stepDeceleration(double dt);
    bool stepAnimation(double time);
    bool stepWheel(double dt);
    void finishMotion(Motion ended);
    void animateTo(const QPointF &target, double duration, bool reportsDeceleration);
    void updateIndicators();
    void lingerIndicators();
    void keyboardChanged(bool shown);
    void notifyDragging(bool dragging);

    ScrollViewDelegate *m_delegate = nullptr;
    std::vector<ScrollObserver *> m_observers;
    RefreshHeader *m_refreshHeader = nullptr;
    RefreshAutoFooter *m_refreshFooter = nullptr;
    QSizeF m_contentSize;
    EdgeInsets m_inset;
    double m_keyboardInset = 0;
    bool m_scrollEnabled = true;
    bool m_paging = false;
    bool m_bounces = true;
    bool m_bounceV = false;
    bool m_bounceH = false;
    bool m_showsV = true;
    bool m_showsH = true;
    double m_rate = kDecelerationNormal;
    double m_zoom = 1;
    double m_minZoom = 1;
    double m_maxZoom = 1;
    QSizeF m_zoomBase;

    PanGestureRecognizer *m_pan = nullptr;
    bool m_tracking = false;
    bool m_stoppedMotion = false;
    bool m_dragging = false;
    QPointF m_dragOrigin;
    std::deque<Sample> m_samples;

    Motion m_motion = Motion::None;
    std::unique_ptr<DisplayLink> m_link;
    double m_lastFrame = 0;
    QPointF m_velocity;
    QPointF m_animFrom;
    QPointF m_animTo;
    double m_animStart = -1;
    double m_animDuration = 0;
    bool m_animIsDeceleration = false;
    QPointF m_wheelTarget;
    double m_indicatorLinger = 0;
    View *m_indicatorV = nullptr;
    View *m_indicatorH = nullptr;
};

} // namespace kit
