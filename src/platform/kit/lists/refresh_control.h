#pragma once
// Pull-to-refresh for scroll views: a header that refreshes when pulled past its height and
// released, and an automatic footer that starts loading when the end of the content comes
// into view. Both fire their action once per refresh; the footer stays quiet while
// refreshing and after "no more data" until reset. Set them on a scroll view with
// ScrollView::setRefreshHeader / setRefreshFooter (the scroll view owns them).

#include "platform/kit/lists/scroll_view.h"

#include <functional>

namespace kit {

class ActivityIndicator;
class Label;

enum class RefreshState { Idle = 1, Pulling = 2, Refreshing = 3, WillRefresh = 4, NoMoreData = 5 };

class RefreshComponent : public View, public ScrollObserver
{
public:
    using Action = std::function<void()>;
    ~RefreshComponent() override;

    void setRefreshingAction(Action action) { m_action = std::move(action); }
    RefreshState state() const { return m_state; }
    void setState(RefreshState state);
    bool isRefreshing() const
    {
        return m_state == RefreshState::Refreshing || m_state == RefreshState::WillRefresh;
    }
    // Starts refreshing as a pull would (the action fires); nothing when already refreshing.
    void beginRefreshing();
    void endRefreshing();
    ScrollView *scrollView() const { return m_scroll; }
    Label *stateLabel() const { return m_label; }
    // The inset this component adds to its scroll view while it shows (0 otherwise).
    double addedInset() const { return m_addedInset; }

protected:
    explicit RefreshComponent(Action action);
    virtual void stateChanged(RefreshState old) = 0;
    friend class ScrollView;
    virtual void placeInScrollView() = 0;
    void fire();
    void scrollViewContentSizeChanged(ScrollView *) override { placeInScrollView(); }
    void layoutSubviews() override;
    // The inset this component added to its scroll view (kept to take it back exactly).
    double m_addedInset = 0;
    ScrollView *m_scroll = nullptr;
    Label *m_label;
    ActivityIndicator *m_spinner;

private:
    void attach(ScrollView *scroll);
    void detach();

    Action m_action;
    RefreshState m_state = RefreshState::Idle;
};

class RefreshHeader final : public RefreshComponent
{
public:
    static constexpr double kHeight = 54;
    explicit RefreshHeader(Action action = {});
    // The text shown while refreshing (a default one when empty).
    void setRefreshingTitle(const QString &title);
    // The "last updated" line under the state text.
    bool lastUpdatedTimeHidden() const { return m_timeHidden; }
    void setLastUpdatedTimeHidden(bool hidden);

protected:
    void stateChanged(RefreshState old) override;
    void placeInScrollView() override;
    void scrollViewOffsetChanged(ScrollView *) override;
    void scrollViewDraggingChanged(ScrollView *, bool dragging) override;
    void draw(QPainter &p, const QRectF &rect) override;
    void layoutSubviews() override;

private:
    void showTexts();
    Label *m_time;
    QString m_refreshingTitle;
    bool m_timeHidden = false;
    double m_pulled = 0; // share of the pull (0..1) for the arrow
};

class RefreshAutoFooter final : public RefreshComponent
{
public:
    static constexpr double kHeight = 44;
    explicit RefreshAutoFooter(Action action = {});
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();
    // Hidden, it neither shows nor fires and takes back its inset.
    void setHidden(bool hidden) override;

protected:
    void stateChanged(RefreshState old) override;
    void placeInScrollView() override;
    void scrollViewOffsetChanged(ScrollView *) override;
    void scrollViewDraggingChanged(ScrollView *, bool dragging) override;

private:
    void updateInset();
    bool endInView() const;
};

} // namespace kit
