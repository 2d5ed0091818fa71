/*
 * Lays out a scrolling row of title buttons with a moving indicator, and a paged scroll view that
 * loads its pages on demand. The two classes don't call each other: one reports taps by index, the
 * other swipe progress and the page it rests on, and their delegates carry this across. A swipe
 * notes its start in scrollViewWillBeginDragging, reports progress measured from there in
 * scrollViewDidScroll, and ends in settle. Moves made by code are not reported, which keeps the
 * two from answering each other in a loop.
 */
#include "platform/kit/navigation/paging_view.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/navigation/view_controller.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace kit {

// ---- PageTitleView

PageTitleView::PageTitleView(const QRectF &frame, const QStringList &titles,
                             const PageTitleViewConfig &config, PageTitleViewDelegate *delegate,
                             View *parent)
    : View(frame, parent), m_titles(titles), m_config(config), m_delegate(delegate)
{
    // QFont gives -1 for the size unit that is not in use, so the default is taken only when
    // neither unit holds a size.
    if (m_config.titleFont.pixelSize() <= 0 && m_config.titleFont.pointSizeF() <= 0)
        m_config.titleFont = systemFont(15);
    m_scroll = new ScrollView(bounds(), this);
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setAlwaysBounceHorizontal(false);
    for (int i = 0; i < titles.size(); ++i) {
        auto *b = new Button(Button::Custom, m_scroll);
        b->setTitle(titles[i]);
        b->setTitleFont(m_config.titleFont);
        b->setTitleColor(m_config.titleColor);
        b->setTitleColor(m_config.titleSelectedColor, StateSelected);
        // Only a tap reaches the delegate; setSelectedIndex called by code is silent. The
        // selection changes first, so the delegate already reads the new selectedIndex.
        b->addTarget(TouchUpInside, [this, i](Control *) {
            setSelectedIndex(i);
            if (m_delegate) m_delegate->pageTitleViewSelectedIndex(this, i);
        });
        m_buttons.push_back(b);
    }
    m_indicator = new View(m_scroll);
    m_indicator->setBackgroundColor(m_config.indicatorColor);
    m_indicator->setCornerRadius(m_config.indicatorCornerRadius);
    m_separator = new View(this);
    m_separator->setBackgroundColor(m_config.bottomSeparatorColor);
    // Laid out here because placeIndicator reads the frames of the buttons.
    layoutSubviews();
    if (!m_buttons.empty()) m_buttons.front()->setSelected(true);
    placeIndicator(0, 0, 0);
}

void PageTitleView::layoutSubviews()
{
    m_scroll->setFrame(bounds());
    m_separator->setFrame(QRectF(0, bounds().height() - 0.5, bounds().width(), 0.5));
    const QFontMetricsF metrics(m_config.titleFont);
    std::vector<double> widths;
    double total = 2 * m_config.contentInsetSpacing;
    for (const QString &t : m_titles) {
        // Rounded up so that a fraction of a point does not cut the text.
        widths.push_back(std::ceil(metrics.horizontalAdvance(t)) + m_config.titleAdditionalWidth);
        total += widths.back();
    }
    // Three titles that need 240 in a bar 300 wide, with no inset, get 100 each. If they needed
    // 340 they would keep their own widths and the row would scroll.
    if (m_config.equivalence && total <= bounds().width() && !widths.empty()) {
        const double each = (bounds().width() - 2 * m_config.contentInsetSpacing) / widths.size();
        std::fill(widths.begin(), widths.end(), each);
        total = bounds().width();
    }
    double x = m_config.contentInsetSpacing;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setFrame(QRectF(x, 0, widths[i], bounds().height()));
        x += widths[i];
    }
    m_scroll->setContentSize(QSizeF(std::max(total, bounds().width()), bounds().height()));
}

// An index out of range gives an empty rectangle.
QRectF PageTitleView::titleFrame(int index) const
{
    if (index < 0 || index >= count()) return {};
    return m_buttons[size_t(index)]->frame();
}

QRectF PageTitleView::indicatorFrame() const
{
    return m_indicator->frame();
}

// Puts the indicator at a point between two titles; with the same title twice it lies under that
// one whatever the progress.
void PageTitleView::placeIndicator(double progress, int from, int to)
{
    if (m_buttons.empty()) return;
    const QRectF a = titleFrame(from), b = titleFrame(to);
    const double h = m_config.indicatorHeight;
    const double y = bounds().height() - m_config.indicatorToBottomDistance - h;
    if (m_config.indicatorStyle == 3) {
        // A short bar that stretches towards the target in the first half and catches up in
        // the second, as a caterpillar moves.
        const double w = m_config.indicatorDynamicWidth;
        const double ax = a.center().x() - w / 2, bx = b.center().x() - w / 2;
        // With centres at 50 and 150 and a width of 12, the bar starts at 44 to 56, spans 44 to
        // 156 at the half and ends at 144 to 156.
        const double left = progress <= 0.5 ? ax : ax + (bx - ax) * (progress - 0.5) * 2;
        const double right = progress <= 0.5 ? ax + w + (bx - ax) * progress * 2 : bx + w;
        // Towards a title on the left, right drops below left on the way; min and abs keep the
        // rectangle valid.
        m_indicator->setFrame(QRectF(std::min(left, right), y, std::abs(right - left), h));
        return;
    }
    const double left = a.left() + (b.left() - a.left()) * progress;
    const double width = a.width() + (b.width() - a.width()) * progress;
    m_indicator->setFrame(QRectF(left, y, width, h));
}

void PageTitleView::scrollToTitle(int index)
{
    // The selected title moves to the middle when the row can scroll that far.
    const double maxX = std::max(0.0, m_scroll->contentSize().width() - bounds().width());
    // With a row of 600 in a bar of 300, a title centred at 500 asks for 350 and gets 300, the end
    // of the row.
    const double x = std::clamp(titleFrame(index).center().x() - bounds().width() / 2, 0.0, maxX);
    m_scroll->setContentOffset(QPointF(x, 0), false);
}

void PageTitleView::setSelectedIndex(int index)
{
    if (index < 0 || index >= count()) return;
    // The old title is cleared before the new one is set, so choosing the same index again leaves
    // it selected.
    m_buttons[size_t(m_selected)]->setSelected(false);
    m_selected = index;
    m_buttons[size_t(index)]->setSelected(true);
    placeIndicator(1, index, index);
    scrollToTitle(index);
}

void PageTitleView::setPageTitleViewWithProgress(double progress, int originalIndex,
                                                 int targetIndex)
{
    if (originalIndex < 0 || originalIndex >= count() || targetIndex < 0 || targetIndex >= count())
        return;
    progress = std::clamp(progress, 0.0, 1.0);
    placeIndicator(progress, originalIndex, targetIndex);
    // During a swipe only the indicator moves. The selection, and with it the scrolling of the
    // row, changes once the progress reaches 1.
    if (progress >= 1 && targetIndex != m_selected) setSelectedIndex(targetIndex);
}

// ---- PageContentScrollView

PageContentScrollView::PageContentScrollView(const QRectF &frame, ViewController *parentVC,
                                             const std::vector<ViewController *> &childVCs,
                                             View *parent)
    : View(frame, parent), m_parentVC(parentVC)
{
    m_scroll = new ScrollView(bounds(), this);
    m_scroll->setPagingEnabled(true);
    m_scroll->setBounces(false);
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setDelegate(this);
    for (ViewController *vc : childVCs) {
        if (parentVC) parentVC->addChildViewController(vc);
        m_children.emplace_back(vc);
    }
    layoutSubviews();
    // Only the first page loads its view here; the others wait until showPage reaches them.
    showPage(0);
}

PageContentScrollView::~PageContentScrollView()
{
    // Cleared so that the scroll view cannot call into a delegate that is being destroyed.
    m_scroll->setDelegate(nullptr);
}

void PageContentScrollView::layoutSubviews()
{
    m_scroll->setFrame(bounds());
    const double w = bounds().width();
    m_scroll->setContentSize(QSizeF(w * m_children.size(), bounds().height()));
    for (size_t i = 0; i < m_children.size(); ++i) {
        ViewController *vc = m_children[i];
        if (vc && vc->isViewLoaded() && vc->viewIfLoaded()->superview() == m_scroll)
            vc->viewIfLoaded()->setFrame(QRectF(w * i, 0, w, bounds().height()));
    }
    // The offset is in points, so a new width has to move it: page 2 goes from 600 to 800 when the
    // width grows from 300 to 400.
    m_scroll->setContentOffset(QPointF(w * m_current, 0), false);
}

// Loads the page's view the first time it is needed and leaves it in place afterwards. An index
// out of range or a deleted controller is passed over.
void PageContentScrollView::showPage(int index)
{
    if (index < 0 || index >= int(m_children.size()) || !m_children[size_t(index)]) return;
    ViewController *vc = m_children[size_t(index)];
    View *v = vc->view();
    if (v->superview() != m_scroll) {
        m_scroll->addSubview(v);
        v->setFrame(QRectF(bounds().width() * index, 0, bounds().width(), bounds().height()));
    }
}

void PageContentScrollView::setPageContentScrollViewCurrentIndex(int index)
{
    if (index < 0 || index >= int(m_children.size())) return;
    // Setting the offset can call scrollViewDidScroll; the flag keeps that from being reported as
    // a swipe.
    m_byTitle = true;
    m_current = index;
    showPage(index);
    m_scroll->setContentOffset(QPointF(bounds().width() * index, 0), false);
    m_byTitle = false;
}

void PageContentScrollView::scrollViewWillBeginDragging(ScrollView *)
{
    m_dragStart = m_scroll->contentOffset().x();
}

void PageContentScrollView::scrollViewDidScroll(ScrollView *)
{
    const double w = bounds().width();
    // Only movement by a finger, or the glide after it, counts. Offsets set by the layout or by
    // code stop here, as does a view with no width to divide by.
    if (m_byTitle || w <= 0 || (!m_scroll->isTracking() && !m_scroll->isMoving())) return;
    const double x = m_scroll->contentOffset().x();
    const double position = x / w;
    // With a width of 300, a drag from 300 that has reached 420 gives origin 1, target 2 and
    // progress 0.4.
    const int origin = int(std::lround(m_dragStart / w));
    const int target = x >= m_dragStart ? std::min(int(m_children.size()) - 1, origin + 1)
                                        : std::max(0, origin - 1);
    // The neighbour is loaded as soon as the drag heads for it, so the swipe doesn't uncover an
    // empty page.
    showPage(target);
    // On the first or last page the target can equal the origin; progress then stays 0 and the
    // indicator rests.
    const double progress =
        target == origin ? 0 : std::clamp(std::abs(position - origin), 0.0, 1.0);
    if (delegate) delegate->pageContentScrollViewProgress(this, progress, origin, target);
}

void PageContentScrollView::scrollViewDidEndDragging(ScrollView *, bool decelerate)
{
    // With a glide to follow, scrollViewDidEndDecelerating settles instead, once the content has
    // stopped.
    if (!decelerate) settle();
}

void PageContentScrollView::scrollViewDidEndDecelerating(ScrollView *)
{
    settle();
}

void PageContentScrollView::settle()
{
    const double w = bounds().width();
    // Rounds to the nearest page: an offset of 590 at a width of 300 gives 1.97, so page 2.
    const int index = w > 0 ? int(std::lround(m_scroll->contentOffset().x() / w)) : 0;
    // m_current still holds the old page here, which makes it the origin of this last report.
    // After a swipe that fell back both indices are the same, and the indicator returns to its
    // title.
    if (delegate) {
        // The indicator lands on the page the content rests on.
        delegate->pageContentScrollViewProgress(this, 1, m_current, index);
    }
    m_current = index;
    // Sent after m_current has changed, so currentIndex agrees with the index passed. It also
    // comes when the content fell back to the same page.
    if (delegate) delegate->pageContentScrollViewIndex(this, index);
}

} // namespace kit
