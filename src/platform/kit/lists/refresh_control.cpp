/*
 * Drives pull to refresh at the top of a scroll view and loading more at its end. Both components
 * observe the scroll view, turn offset and drag notifications into a RefreshState, and run their
 * action through beginRefreshing(); the work is over when endRefreshing() or, for the footer,
 * endRefreshingWithNoMoreData() is called. Room is made by enlarging the content inset, and
 * m_addedInset records the component's own share so that only this is taken back. The header adds
 * its share while refreshing, the footer for as long as it is installed and not hidden.
 */
#include "platform/kit/lists/refresh_control.h"

#include "platform/foundation/clock.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kit {

namespace {
const QColor kText(102, 102, 102);
}

// ---- Installing on a scroll view

void ScrollView::setRefreshHeader(RefreshHeader *header)
{
    // Takes ownership of the header, and null removes the current one. Without this test, setting
    // the same header again would delete it and then attach the dead pointer.
    if (m_refreshHeader == header) return;
    if (m_refreshHeader) {
        // Detaching first, while the object is still whole, lets the dynamic_cast in detach()
        // recognise a header and take its share off the top inset.
        m_refreshHeader->detach();
        delete m_refreshHeader;
    }
    m_refreshHeader = header;
    if (header) header->attach(this);
}

void ScrollView::setRefreshFooter(RefreshAutoFooter *footer)
{
    if (m_refreshFooter == footer) return;
    if (m_refreshFooter) {
        m_refreshFooter->detach();
        delete m_refreshFooter;
    }
    m_refreshFooter = footer;
    if (footer) footer->attach(this);
}

// ---- Common part

RefreshComponent::RefreshComponent(Action action) : m_action(std::move(action))
{
    m_label = new Label(this);
    m_label->setFont(systemFont(14, true));
    m_label->setTextColor(kText);
    m_label->setAlignment(Qt::AlignCenter);
    m_spinner = new ActivityIndicator(ActivityIndicator::Gray, this);
}

RefreshComponent::~RefreshComponent()
{
    // Returns at once when the scroll view's setter has already detached the component.
    detach();
}

void RefreshComponent::attach(ScrollView *scroll)
{
    // Must be set before placeInScrollView(), which does nothing without a scroll view.
    m_scroll = scroll;
    scroll->addSubview(this);
    scroll->addObserver(this);
    placeInScrollView();
}

void RefreshComponent::detach()
{
    if (!m_scroll) return;
    m_scroll->removeObserver(this);
    // Subtracts only the component's own share from the current inset, so whatever others have set
    // there stays.
    if (m_addedInset != 0) {
        EdgeInsets in = m_scroll->contentInset();
        if (dynamic_cast<RefreshHeader *>(this))
            in.top -= m_addedInset;
        else
            in.bottom -= m_addedInset;
        m_addedInset = 0;
        m_scroll->setContentInset(in);
    }
    m_scroll = nullptr;
}

void RefreshComponent::setState(RefreshState state)
{
    // Entering the same state twice must not reach stateChanged() again, which changes insets and
    // texts on a transition.
    if (state == m_state) return;
    const RefreshState old = m_state;
    // Stored before stateChanged() runs, because the overrides read the new state through state()
    // and get only the old one as an argument.
    m_state = state;
    if (state == RefreshState::Refreshing)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    stateChanged(old);
    setNeedsLayout();
    update();
}

void RefreshComponent::beginRefreshing()
{
    if (isRefreshing()) return;
    // The state changes before the action runs, so an action that finishes immediately and calls
    // endRefreshing() finds a refresh to end.
    setState(RefreshState::Refreshing);
    fire();
}

void RefreshComponent::endRefreshing()
{
    // Acts only on a running refresh, so a late call leaves NoMoreData in place.
    if (isRefreshing()) setState(RefreshState::Idle);
}

void RefreshComponent::fire()
{
    if (m_action) {
        const Action action = m_action; // the action may replace itself
        action();
    }
}

void RefreshComponent::layoutSubviews()
{
    const QSizeF s = frame().size();
    const double textWidth = m_label->sizeThatFits(QSizeF(s.width(), s.height())).width();
    m_label->setFrame(QRectF(0, 0, s.width(), s.height()));
    // The spinner is 20 wide and ends 24 before the centred text. In a 320 by 44 view with text
    // 100 wide, x is 160 - 50 - 44 = 66, so it spans 66 to 86 and the text begins at 110.
    m_spinner->setFrame(
        QRectF(s.width() / 2 - textWidth / 2 - 20 - 24, (s.height() - 20) / 2, 20, 20));
}

// ---- Header

RefreshHeader::RefreshHeader(Action action) : RefreshComponent(std::move(action))
{
    m_time = new Label(this);
    m_time->setFont(systemFont(12, true));
    m_time->setTextColor(kText);
    m_time->setAlignment(Qt::AlignCenter);
    m_time->setText(QStringLiteral("最后更新：无记录"));
    // Sets the first title. It has to follow the creation of m_time, since stateChanged() calls
    // showTexts(), which touches both labels.
    stateChanged(RefreshState::Idle);
}

void RefreshHeader::setLastUpdatedTimeHidden(bool hidden)
{
    m_timeHidden = hidden;
    showTexts();
    setNeedsLayout();
}

void RefreshHeader::showTexts()
{
    // At rest the header sits under the top inset, which a translucent bar may cover: its
    // texts show only once it is pulled into view or refreshing.
    const bool shown = isRefreshing() || m_pulled > 0;
    m_label->setHidden(!shown);
    m_time->setHidden(!shown || m_timeHidden);
}

void RefreshHeader::placeInScrollView()
{
    // A negative y puts the header just above the content, where it appears only when the list is
    // pulled down or the top inset makes room.
    if (m_scroll) setFrame(QRectF(0, -kHeight, m_scroll->frame().width(), kHeight));
}

void RefreshHeader::layoutSubviews()
{
    const QSizeF s = frame().size();
    const double textWidth = m_label->sizeThatFits(QSizeF(s.width(), s.height())).width();
    if (m_timeHidden) {
        m_label->setFrame(QRectF(0, 0, s.width(), s.height()));
    } else {
        // At a height of 60 the title takes 6 to 32 and the time 31 to 54, leaving 6 free at
        // either edge.
        m_label->setFrame(QRectF(0, 6, s.width(), s.height() / 2 - 4));
        m_time->setFrame(QRectF(0, s.height() / 2 + 1, s.width(), s.height() / 2 - 7));
    }
    m_spinner->setFrame(
        QRectF(s.width() / 2 - textWidth / 2 - 20 - 28, (s.height() - 20) / 2, 20, 20));
}

void RefreshHeader::setRefreshingTitle(const QString &title)
{
    m_refreshingTitle = title;
    // Outside a refresh the title is only stored; stateChanged() picks it up when the next one
    // starts.
    if (isRefreshing())
        m_label->setText(title.isEmpty() ? QStringLiteral("正在刷新数据中...") : title);
}

void RefreshHeader::stateChanged(RefreshState old)
{
    switch (state()) {
    case RefreshState::Pulling:
        m_label->setText(QStringLiteral("松开立即刷新"));
        break;
    case RefreshState::Refreshing:
    case RefreshState::WillRefresh:
        m_label->setText(m_refreshingTitle.isEmpty() ? QStringLiteral("正在刷新数据中...")
                                                     : m_refreshingTitle);
        break;
    default:
        m_label->setText(QStringLiteral("下拉可以刷新"));
        break;
    }
    showTexts();
    if (!m_scroll) return;
    const bool refreshing = isRefreshing();
    const bool wasRefreshing = old == RefreshState::Refreshing || old == RefreshState::WillRefresh;
    EdgeInsets in = m_scroll->contentInset();
    // The zero test keeps the height from being added twice if the state moves between two
    // refreshing values.
    if (refreshing && m_addedInset == 0) {
        // Keep the header in view while it refreshes.
        m_addedInset = kHeight;
        in.top += kHeight;
        m_scroll->setContentInset(in);
        // During a drag the finger decides the offset, so no scrolling is started. Otherwise the
        // list slides to its new resting place: a top inset of 64 becomes 64 + kHeight, and the
        // offset goes to minus that sum.
        if (!m_scroll->isDragging() && m_scroll->contentOffset().y() > -in.top)
            m_scroll->setContentOffset(QPointF(m_scroll->contentOffset().x(), -in.top), true);
    } else if (!refreshing && wasRefreshing) {
        const QDateTime now =
            QDateTime::fromMSecsSinceEpoch(qint64(fnd::Clock::current().now() * 1000));
        m_time->setText(QStringLiteral("最后更新：今天 ") + now.toString(QStringLiteral("HH:mm")));
        in.top -= m_addedInset;
        m_addedInset = 0;
        m_scroll->setContentInset(in);
        const QPointF o = m_scroll->contentOffset();
        // Only a list lying above its resting offset is scrolled back. One the user has moved
        // further down keeps its place.
        if (!m_scroll->isDragging() && o.y() < -in.top)
            m_scroll->setContentOffset(QPointF(o.x(), -in.top), true);
    }
}

void RefreshHeader::scrollViewOffsetChanged(ScrollView *sv)
{
    if (hidden() || isRefreshing()) return;
    // Distance is measured from the resting position without the header's own share. With a top
    // inset of 64, an offset of -94 means pulled = 30.
    const double top = sv->contentInset().top - m_addedInset;
    const double pulled = -(sv->contentOffset().y() + top);
    m_pulled = std::clamp(pulled / kHeight, 0.0, 1.0);
    showTexts();
    // Pulling is entered and left only under the finger, so the bounce after a release cannot arm
    // a refresh. Dragging back to kHeight or less disarms it.
    if (sv->isDragging()) {
        if (state() == RefreshState::Idle && pulled > kHeight)
            setState(RefreshState::Pulling);
        else if (state() == RefreshState::Pulling && pulled <= kHeight)
            setState(RefreshState::Idle);
    }
    update();
}

void RefreshHeader::scrollViewDraggingChanged(ScrollView *, bool dragging)
{
    // Letting go is what starts the refresh, and only if the last drag position had left the state
    // at Pulling.
    if (!dragging && state() == RefreshState::Pulling && !hidden()) beginRefreshing();
}

void RefreshHeader::draw(QPainter &p, const QRectF &rect)
{
    if (isRefreshing() || state() == RefreshState::NoMoreData || m_pulled <= 0) return;
    // The arrow turns up once a release would refresh.
    const double textWidth = m_label->sizeThatFits(rect.size()).width();
    // 38 left of the text is also the spinner's centre (28 of gap plus half of its 20), so arrow
    // and spinner take turns in one spot. A change to the spinner's gap in layoutSubviews() has to
    // be repeated here.
    const QPointF c(rect.width() / 2 - textWidth / 2 - 38, rect.height() / 2);
    p.save();
    p.translate(c);
    // The origin is already at the arrow's middle, so it turns in place.
    if (state() == RefreshState::Pulling) p.rotate(180);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(0, -11), QPointF(0, 11));
    p.drawPolyline(QPolygonF({QPointF(-6, 5), QPointF(0, 11), QPointF(6, 5)}));
    p.restore();
}

// ---- Automatic footer

RefreshAutoFooter::RefreshAutoFooter(Action action) : RefreshComponent(std::move(action))
{
    stateChanged(RefreshState::Idle);
    addGestureRecognizer(new TapGestureRecognizer([this](GestureRecognizer *g) {
        // Taps count only in Idle: they neither start a second load nor restart a list that has
        // reached NoMoreData.
        if (g->state() == GestureRecognizer::Ended && state() == RefreshState::Idle)
            beginRefreshing();
    }));
}

void RefreshAutoFooter::setHidden(bool hidden)
{
    // The base call comes first because updateInset() reads hidden() to decide whether the footer
    // needs room.
    View::setHidden(hidden);
    updateInset();
}

void RefreshAutoFooter::endRefreshingWithNoMoreData()
{
    // Ends a running load as well, and since the triggers here demand Idle, none fires again until
    // resetNoMoreData().
    setState(RefreshState::NoMoreData);
}

void RefreshAutoFooter::resetNoMoreData()
{
    if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

void RefreshAutoFooter::stateChanged(RefreshState)
{
    switch (state()) {
    case RefreshState::Refreshing:
    case RefreshState::WillRefresh:
        m_label->setText(QStringLiteral("正在加载更多的数据..."));
        break;
    case RefreshState::NoMoreData:
        m_label->setText(QStringLiteral("已经全部加载完毕"));
        break;
    default:
        m_label->setText(QStringLiteral("点击或上拉加载更多"));
        break;
    }
}

void RefreshAutoFooter::updateInset()
{
    if (!m_scroll) return;
    const double want = hidden() ? 0 : kHeight;
    if (want == m_addedInset) return;
    EdgeInsets in = m_scroll->contentInset();
    // Applies just the difference. Taking kHeight as 44, a bottom inset of 34 grows to 78 when the
    // footer shows and returns to 34 when it is hidden.
    in.bottom += want - m_addedInset;
    // Recorded before the inset is set, so a nested call would find nothing left to change.
    m_addedInset = want;
    m_scroll->setContentInset(in);
}

void RefreshAutoFooter::placeInScrollView()
{
    if (!m_scroll) return;
    // The position is computed from the content height at this moment, so the footer must be
    // placed again when that height changes.
    setFrame(QRectF(0, m_scroll->contentSize().height(), m_scroll->frame().width(), kHeight));
    updateInset();
}

// The whole footer is on screen and the content fills the view (a short list loads more
// only when pulled up).
bool RefreshAutoFooter::endInView() const
{
    // Uses m_scroll unchecked; the caller tests it first.
    const ScrollView *sv = m_scroll;
    const EdgeInsets in = sv->contentInset();
    const double height = sv->frame().height();
    const double content = sv->contentSize().height();
    if (content + in.top < height) return false;
    // Adds back the footer's own share, as that strip is where the footer itself shows. With
    // content 1000, height 600, kHeight taken as 44 and a bottom inset of 78, offset 478 gives 478
    // + 600 - 34 = 1044, which meets 1043.5. The half point absorbs rounding.
    const double visibleBottom = sv->contentOffset().y() + height - (in.bottom - m_addedInset);
    return visibleBottom >= content + kHeight - 0.5;
}

void RefreshAutoFooter::scrollViewOffsetChanged(ScrollView *)
{
    // Offset changes arrive many times during a scroll; leaving Idle on the first hit keeps one
    // load from starting another.
    if (hidden() || state() != RefreshState::Idle || !m_scroll) return;
    if (endInView()) beginRefreshing();
}

void RefreshAutoFooter::scrollViewDraggingChanged(ScrollView *sv, bool dragging)
{
    if (dragging || hidden() || state() != RefreshState::Idle) return;
    const EdgeInsets in = sv->contentInset();
    // The same test as in endInView(), so each list has one trigger: short lists load on release,
    // longer ones on reaching the end.
    const bool shortList = sv->contentSize().height() + in.top < sv->frame().height();
    // The resting offset is -in.top. With an inset of 64, letting go at -40 loads more, while
    // letting go at -64 or after a downward pull does not.
    if (shortList && sv->contentOffset().y() > -in.top) beginRefreshing();
}

} // namespace kit
